/*
 * Builds the labels that the editing forms share, shows or clears a field's error and caps the
 * length of multi-line fields.
 */
#include "presentation/widgets/form_parts.h"

#include "core/theme/theme.h"
#include "core/utils/text_rules.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace zelmo {

QLabel* formSectionHeader(QWidget* parent)
{
    auto* label = new QLabel(parent);
    Theme::setTextRole(label, Theme::TextRole::sectionHeader);
    return label;
}

QLabel* centredLabel(QWidget* parent, const char* objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QLabel* formHint(QWidget* parent, int pixelSize)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    // Only FontSize::body selects the body role; any other size falls back to bodySmall.
    Theme::setTextRole(label, pixelSize == FontSize::body ? Theme::TextRole::body : Theme::TextRole::bodySmall);
    Theme::setColorRole(label, Theme::ColorRole::grey);
    return label;
}

QLabel* formFieldError(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    Theme::setTextRole(label, Theme::TextRole::bodySmall);
    Theme::setColorRole(label, Theme::ColorRole::failure);
    label->hide();
    return label;
}

void showFieldError(QWidget* field, QLabel* error, const std::optional<QString>& text)
{
    error->setVisible(text.has_value());
    // Without a text the last wording stays in the label, which is hidden by then.
    if (text)
        error->setText(*text);
    Theme::setFieldError(field, text.has_value());
}

void limitPlainText(QPlainTextEdit* field, int max)
{
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, max] {
        const QString text = field->toPlainText();
        if (text.size() <= max)
            return;
        // setPlainText would emit textChanged and enter this handler again; with the signals
        // blocked, listeners get no second signal for the shortened text.
        const QSignalBlocker block(field);
        field->setPlainText(leftWithoutSplittingPair(text, max));  // never half an emoji
        // setPlainText leaves the cursor at the start, so without this move further typing would
        // land before the existing text.
        field->moveCursor(QTextCursor::End);
    });
}

}  // namespace zelmo
