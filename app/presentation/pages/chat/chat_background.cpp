#include "presentation/pages/chat/chat_background.h"

#include "presentation/pages/chat/message_rules.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "core/theme/color_scheme.h"
#include "presentation/widgets/chat_background.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace zelmo {

Q_LOGGING_CATEGORY(lcChatPaint, "zelmo.paint.chat", QtWarningMsg)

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

const QImage& ChatBackground::picture()
{
    const ColorScheme& scheme = schemeFor(this);
    const bool dark = scheme.dark;
    const QColor window = palette().color(QPalette::Window);
    const qreal dpr = devicePixelRatioF();
    // Composed once per look and size into an opaque picture, so a repaint is a plain copy of the
    // exposed part. The look is compared field by field: this runs on every frame of a scroll.
    const PictureKey key{m_color, m_pattern, dark, window.rgba(), size(), dpr};
    if (!(key == m_pictureKey) || m_picture.isNull()) {
        m_pictureKey = key;
        m_picture = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_RGB32);
        m_picture.setDevicePixelRatio(dpr);
        const QColor chatColor = chatColorOrDefault(m_color);
        QPainter p(&m_picture);
        p.fillRect(rect(), window);
        QColor wash = chatColor;
        wash.setAlphaF(dark ? 0.08f : 0.12f);
        p.fillRect(rect(), wash);
        // The pattern over the whole chat (a narrow, tall window too), centred with its proportions,
        // its own colours replaced by the tint.
        p.setOpacity(dark ? 0.07 : 0.12);
        paintChatBackgroundPattern(p, QRectF(rect()), m_pattern, dark ? QColor(Qt::white) : chatColor, true);
    }
    return m_picture;
}

void ChatBackground::paintEvent(QPaintEvent* event)
{
    qCDebug(lcChatPaint) << "background" << event->rect();
    QPainter p(this);
    paintUnder(p, this, event->rect());
}

void ChatBackground::paintUnder(QPainter& p, const QWidget* widget, const QRect& area)
{
    const QImage& layer = picture();
    const QPoint origin = widget == this ? QPoint() : mapFromGlobal(widget->mapToGlobal(QPoint()));
    const QRect part = area.translated(origin).intersected(rect());
    if (part.isEmpty())
        return;
    const qreal dpr = layer.devicePixelRatio();
    p.drawImage(part.translated(-origin), layer, QRectF(QPointF(part.topLeft()) * dpr, QSizeF(part.size()) * dpr));
}

}  // namespace zelmo
