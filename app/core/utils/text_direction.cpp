/*
 * Answers two separate questions about text of mixed direction: which way it reads, taken from its
 * letters, and at which edge it sits, taken from the interface. contentTextOption and
 * drawContentText combine both answers for layout and painting. The isolating functions wrap a
 * piece in marks, and contentDirection skips whatever stands between such marks. For labels, a
 * small event filter keeps the wanted alignment and resolves it again when the direction changes.
 */
#include "core/utils/text_direction.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QRectF>
#include <QRegularExpression>
#include <QStringView>
#include <QTextOption>

namespace zelmo {

// Digits and punctuation decide nothing: "12", a Hebrew word, then "abc" reads right to left,
// because the Hebrew letter is the first strong one.
Qt::LayoutDirection contentDirection(const QString& text, Qt::LayoutDirection interface)
{
    // Depth of the isolates open at this point; they can be nested, and letters count only at
    // depth zero.
    int isolates = 0;
    for (const char32_t c : QStringView(text).toUcs4()) {
        switch (QChar::direction(c)) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI: ++isolates; break;
        case QChar::DirPDI:
            // A closing mark without an opening one is ignored. A negative depth would keep later
            // letters from ever being met at zero.
            if (isolates > 0)
                --isolates;
            break;
        case QChar::DirL:
            if (isolates == 0)
                return Qt::LeftToRight;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (isolates == 0)
                return Qt::RightToLeft;
            break;
        default: break;
        }
    }
    return interface == Qt::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}

QString isolatedText(const QString& text)
{
    if (text.isEmpty())
        return text;
    return QChar(0x2068) + text + QChar(0x2069);
}

QString usernameHandle(const QString& username)
{
    return isolatedText(QStringLiteral("@") + username);
}

QString signedAmount(qint64 amount)
{
    return isolatedText(amount > 0 ? QStringLiteral("+") + QString::number(amount) : QString::number(amount));
}

// In "from -20 to +1,000.5" the pieces "-20" and "+1,000.5" are each wrapped, separators included,
// and the text between them is copied unchanged.
QString isolatedSignedNumbers(const QString& text)
{
    // A sign not glued to a word or a number before it ("1-2" is a range, not a minus).
    static const QRegularExpression signedNumber(
        QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}])[+\\-\\x{2212}]\\p{Nd}+(?:[.,]\\p{Nd}+)*"));
    QString out;
    qsizetype from = 0;
    for (auto it = signedNumber.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += isolatedText(m.captured());
        from = m.capturedEnd();
    }
    // A match has at least a sign and a digit, so its end is past zero; zero here means nothing
    // matched.
    if (from == 0)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

Qt::Alignment interfaceAlignment(Qt::Alignment alignment, Qt::LayoutDirection interface)
{
    // Already resolved: returning it unchanged means that passing a result in again cannot flip it
    // back.
    if (alignment & Qt::AlignAbsolute)
        return alignment;
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    // The exclusive or swaps the two flags, left to right and right to left. Centred and justified
    // text has neither and stays as it is.
    if (interface == Qt::RightToLeft && (alignment & (Qt::AlignLeft | Qt::AlignRight)))
        alignment ^= Qt::AlignLeft | Qt::AlignRight;
    return alignment | Qt::AlignAbsolute;
}

QTextOption contentTextOption(const QString& text, Qt::Alignment alignment, Qt::LayoutDirection interface)
{
    QTextOption option(interfaceAlignment(alignment, interface));
    option.setTextDirection(contentDirection(text, interface));
    return option;
}

void drawContentText(QPainter& painter, const QRectF& rect, int flags, const QString& text,
                     Qt::LayoutDirection interface)
{
    const int alignMask = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask;
    const Qt::Alignment alignment = interfaceAlignment(Qt::Alignment(flags & alignMask), interface);
    const int rest = flags & ~alignMask;
    const Qt::LayoutDirection before = painter.layoutDirection();
    painter.setLayoutDirection(contentDirection(text, interface));
    painter.drawText(rect, int(alignment) | rest, text);
    // The painter belongs to the caller, whose later drawing must not inherit this text's
    // direction.
    painter.setLayoutDirection(before);
}

namespace {

// Re-resolves the label's alignment when its layout direction changes.
class ContentLabelAlignment : public QObject {
public:
    // The label becomes the parent, so the filter is deleted together with it.
    ContentLabelAlignment(QLabel* label, Qt::Alignment alignment) : QObject(label), m_alignment(alignment)
    {
        apply(label);
        label->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutDirectionChange)
            apply(static_cast<QLabel*>(watched));
        // False lets the label handle the event itself as well.
        return false;
    }

    void setAlignment(QLabel* label, Qt::Alignment alignment)
    {
        m_alignment = alignment;
        apply(label);
    }

private:
    void apply(QLabel* label) const { label->setAlignment(interfaceAlignment(m_alignment, label->layoutDirection())); }

    Qt::Alignment m_alignment;
};

}  // namespace

void alignWithInterface(QLabel* label, Qt::Alignment alignment)
{
    // One filter per label: a second one would put its own, older alignment back at the next
    // direction change.
    for (QObject* child : label->children()) {
        if (auto* existing = dynamic_cast<ContentLabelAlignment*>(child)) {
            existing->setAlignment(label, alignment);
            return;
        }
    }
    new ContentLabelAlignment(label, alignment);
}

}  // namespace zelmo
