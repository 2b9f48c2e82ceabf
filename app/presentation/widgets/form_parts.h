#pragma once

#include <QString>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QWidget;

namespace zelmo {

// Small pieces of the editing forms.
QLabel* formSectionHeader(QWidget* parent);             // grey 14 px semi-bold title
QLabel* formHint(QWidget* parent, int pixelSize = 12);  // grey wrapping text, 12 or 14 px
QLabel* formFieldError(QWidget* parent);                // red 12 px text under a field, hidden
// Centred, wrapping plain text with an object name: the lists' empty and error messages.
QLabel* centredLabel(QWidget* parent, const char* objectName);
// Shows or clears a field's error text and its red outline.
void showFieldError(QWidget* field, QLabel* error, const std::optional<QString>& text);
// Keeps a multi-line field at most `max` UTF-16 units long, pasted text included.
void limitPlainText(QPlainTextEdit* field, int max);

}  // namespace zelmo
