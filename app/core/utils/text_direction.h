#pragma once

#include <QString>
#include <Qt>

class QLabel;
class QPainter;
class QRectF;
class QTextOption;

namespace zelmo {

// What users write reads in its own direction: the first strong letter (outside isolates) decides.
// Text with none (empty, digits, punctuation, emoji) follows the interface.
Qt::LayoutDirection contentDirection(const QString& text, Qt::LayoutDirection interface);

// The text between first-strong-isolate marks: set inside an interface sentence, it reads in its
// own direction and cannot reorder the sentence around it. An empty text stays empty.
QString isolatedText(const QString& text);

// "@name", isolated: right to left it still reads "@name", not "name@".
QString usernameHandle(const QString& username);

// An amount with its sign ("+5", "-3", "0"), isolated: right to left it still reads "+5", not "5+".
QString signedAmount(qint64 amount);

// The text with each signed number in it ("+1", "-20") isolated, so that a sentence of a
// right-to-left language keeps the sign in front of its number.
QString isolatedSignedNumbers(const QString& text);

// The alignment's start/end edges resolved against the interface (AlignAbsolute added), so a text
// laid out in its own direction still sits at the interface's start edge.
Qt::Alignment interfaceAlignment(Qt::Alignment alignment, Qt::LayoutDirection interface);

// A text option for user content: its own direction, aligned with the interface.
QTextOption contentTextOption(const QString& text, Qt::Alignment alignment, Qt::LayoutDirection interface);

// QPainter::drawText for user content: `flags` as drawText takes them (alignment, word wrap), with
// the alignment taken in the interface's direction and the text in its own.
void drawContentText(QPainter& painter, const QRectF& rect, int flags, const QString& text,
                     Qt::LayoutDirection interface);

// A plain-text label aligns by its text's direction: a Latin name (or an untranslated heading)
// would sit at the left of an Arabic window. This keeps the label at the interface's edge, also
// after the interface's direction changes; the text keeps its own direction.
void alignWithInterface(QLabel* label, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

}  // namespace zelmo
