#pragma once

#include <QString>

#include <optional>

namespace zelmo {

// White space for blank and trimming checks: Unicode white space and the byte-order mark
// (QChar::isSpace alone misses U+FEFF, which pasted text often carries).
bool isTrimmedSpace(QChar c);
// Nothing but such white space (or empty).
bool isBlank(const QString& text);
// The text without such white space at either end.
QString trimmedText(const QString& text);

// The first `limit` UTF-16 units of the text, one fewer when the cut would split a surrogate
// pair (an emoji is never left half).
QString leftWithoutSplittingPair(const QString& text, qsizetype limit);

// A chat-list preview of a message text: up to `limit` units, "…" appended when cut.
QString previewText(const QString& text, qsizetype limit = 100);
// Bounds for texts from the server, far above what it accepts itself: a broken or hostile answer
// cannot make the client store or lay out megabytes. Longer texts are cut and end with "…".
inline constexpr qsizetype kMaxMessageText = 65536;
inline constexpr qsizetype kMaxNameText = 1024;
inline constexpr qsizetype kMaxLongText = 16384;  // descriptions, biographies
QString boundedText(const QString& text, qsizetype limit);
std::optional<QString> boundedText(const std::optional<QString>& text, qsizetype limit);

// Line breaks ("\r\n", "\n", "\r") as the line separator, where text layout breaks a line.
QString withLayoutLineBreaks(const QString& text);
// The text on one line: each line break becomes a space.
QString onOneLine(const QString& text);
// A message's own text: a reply's content without its leading "> @author: quote" line.
QString messageOwnText(const QString& content);
// A whole number written as text: ASCII digits only (an optional leading "-" for the negative
// case a check must refuse), no overflow; anything else is not a number.
std::optional<qint64> parseWholeNumber(const QString& text);
// A whole number with at least two digits ("05", "12", "123"), as dates and times write it.
QString twoDigits(qint64 value);
// A number as the shortest decimal text that reads back to the same double, always with a point
// or an exponent: "12.0", "40.715", "-0.0", "1e+21", "1.5e-7", "NaN", "Infinity".
QString shortestDecimalText(double d);

}  // namespace zelmo
