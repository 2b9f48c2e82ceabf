#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zelmo {

// A dialog body: title, content widgets, then cancel and a coloured confirming button that closes
// the dialog with true.
struct DialogParts {
    QWidget* content;
    QVBoxLayout* body;
    QPushButton* confirm;
};
DialogParts makeDialog(const QString& title, const QString& confirmLabel, const QColor& confirmColor,
                       const QString& cancelLabel);

// The optional reason of a block: one line of at most 200 characters.
QLineEdit* reasonField(QWidget* parent, const QString& label);
// The trimmed reason; none when blank.
std::optional<QString> reasonOf(const QLineEdit* field);

}  // namespace zelmo
