#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace zelmo {

// What a chat avatar shows: the chat's colour text and icon (an emoji, or any other text for
// "no emoji"), drawn as a waving flag, or as a round avatar with a lock badge for direct chats.
struct ChatAvatarSpec {
    std::optional<QString> color;
    std::optional<QString> icon;
    bool isDirect = false;
};

// The avatar's box for a height: 1.28 × size wide.
QSizeF chatFlagAvatarSize(qreal size);

// Paints the avatar with its box's top-left corner at `topLeft`. `surface` fills the lock badge
// of direct chats. Never throws; an unreadable colour takes the fallback.
void paintChatFlagAvatar(QPainter& painter, QPointF topLeft, qreal size, const ChatAvatarSpec& spec,
                         const QColor& surface);

// The same avatar as a pixmap, cached per look, size, surface and pixel ratio (list rows draw
// the same few avatars over and over).
QPixmap chatFlagAvatarPixmap(qreal size, const ChatAvatarSpec& spec, const QColor& surface, qreal devicePixelRatio);

// The avatar as a widget of fixed size.
class ChatFlagAvatar : public QWidget {
    Q_OBJECT
public:
    ChatFlagAvatar(std::optional<QString> color, std::optional<QString> icon, qreal size, bool isDirect,
                   QWidget* parent = nullptr);

    void setSpec(ChatAvatarSpec spec);
    const ChatAvatarSpec& spec() const { return m_spec; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatAvatarSpec m_spec;
    qreal m_size;
};

}  // namespace zelmo
