#pragma once

#include "presentation/widgets/overlay_closer.h"

#include <QColor>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QWidget;

namespace zelmo {

// A dialog body: title, content widgets, then cancel and a coloured confirming button that closes
// the dialog with true.
struct DialogParts {
    QWidget* content;
    QVBoxLayout* body;
    QPushButton* confirm;
    OverlayCloser<bool> closer;  // what cancel and confirm close with; show the dialog with it
};
DialogParts makeDialog(const QString& title, const QString& confirmLabel, const QColor& confirmColor,
                       const QString& cancelLabel);

// The optional reason of a block: one line of at most 200 characters.
QLineEdit* reasonField(QWidget* parent, const QString& label);
// The trimmed reason; none when blank.
std::optional<QString> reasonOf(const QLineEdit* field);

// How long a block lasts: "Hours", a slider from 1 to maxHours and the chosen value, whose room
// fits the longest value so the slider keeps its length.
struct HoursField {
    QWidget* box;
    QSlider* slider;
};
HoursField hoursField(QWidget* parent, int maxHours, int initialHours);

}  // namespace zelmo
