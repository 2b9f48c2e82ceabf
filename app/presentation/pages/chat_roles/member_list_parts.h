#pragma once

#include "presentation/widgets/load_state_page.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace zelmo {

class OverlayHost;

class PageTopBar;

// The refresh icon button of a list page's top bar.
QToolButton* addRefreshButton(PageTopBar* bar);
// Repaints the button's icon after a theme change in the colour the page gives: the page's palette
// is the new one when it hears of the change, its children's may not be yet.
void paintRefreshIcon(QToolButton* button, const QColor& color);

// A failure of an action on the list: the red snack bar "Error: {0}".
void showActionError(OverlayHost* host, const QString& failureText);

}  // namespace zelmo
