#include "presentation/pages/chat/chat_background.h"

#include "presentation/pages/chat/message_rules.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "core/theme/color_scheme.h"
#include "presentation/widgets/chat_background.h"

#include <QEvent>
#include <QPainter>

namespace zelmo {

ChatBackground::ChatBackground(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatBackground"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatBackground::setChat(const QString& color, qint64 background)
{
    const int pattern = backgroundPatternNumber(background);
    if (color == m_color && pattern == m_pattern)
        return;
    m_color = color;
    m_pattern = pattern;
    update();
}

void ChatBackground::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

void ChatBackground::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = schemeFor(this);
    const bool dark = scheme.dark;
    const QColor chatColor = chatColorOrDefault(m_color);
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    QColor wash = chatColor;
    wash.setAlphaF(dark ? 0.08f : 0.12f);
    p.fillRect(rect(), wash);

    // The pattern, fitted and centred with its proportions, its own colours replaced by the tint.
    p.setOpacity(dark ? 0.07 : 0.12);
    paintChatBackgroundPattern(p, QRectF(rect()), m_pattern, dark ? QColor(Qt::white) : chatColor);
}

}  // namespace zelmo
