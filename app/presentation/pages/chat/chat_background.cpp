#include "presentation/pages/chat/chat_background.h"

#include "presentation/pages/chat/message_rules.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "core/theme/color_scheme.h"

#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace zelmo {

ChatBackground::ChatBackground(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatBackground"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ChatBackground::patternPath(int number)
{
    const QString path = QStringLiteral(":/assets/backgrounds/bg%1.svg").arg(number);
    return QFile::exists(path) ? path : QStringLiteral(":/assets/backgrounds/bg1.svg");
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
    const QColor tint = dark ? QColor(Qt::white) : chatColor;
    const qreal dpr = devicePixelRatioF();
    const QString key = QStringLiteral("%1|%2x%3|%4|%5").arg(m_pattern).arg(width()).arg(height()).arg(tint.name()).arg(dpr);
    if (key != m_cachedKey) {
        QSvgRenderer renderer(patternPath(m_pattern));
        QSizeF size = renderer.defaultSize();
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (!image.isNull()) {
            QPainter ip(&image);
            renderer.render(&ip);
            ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
            ip.fillRect(image.rect(), tint);
        }
        image.setDevicePixelRatio(dpr);
        m_cached = image;
        m_cachedKey = key;
    }
    if (m_cached.isNull())
        return;
    const QSizeF drawn = QSizeF(m_cached.size()) / dpr;
    p.setOpacity(dark ? 0.07 : 0.12);
    p.drawImage(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), m_cached);
}

}  // namespace zelmo
