/*
 * Builds and recolours a list page's refresh button, and reports a failed action as a snack bar.
 */
#include "presentation/pages/chat_roles/member_list_parts.h"

#include "core/navigation/back_navigation.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/overlay_host.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {
}

QToolButton* addRefreshButton(PageTopBar* bar)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("refreshButton"));
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    // The icon is drawn in one fixed colour, so it does not follow a later palette change by
    // itself: paintRefreshIcon must be called again with the new colour.
    paintRefreshIcon(button, bar->palette().color(QPalette::WindowText));
    bar->addAction(button);
    return button;
}

void paintRefreshIcon(QToolButton* button, const QColor& color)
{
    button->setIcon(MaterialIcons::icon(MaterialIcons::refresh, 24, color));
}

void showActionError(OverlayHost* host, const QString& failureText)
{
    // A null host drops the message silently, so a page whose overlay is already gone can still
    // report here.
    if (host)
        host->showSnackBar(SnackBar::failure(AppLocalizations::current().errorWithMessage(failureText)));
}

}  // namespace zelmo
