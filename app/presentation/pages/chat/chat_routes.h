#pragma once

#include "core/navigation/route_arguments.h"
#include "domain/entities/message.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>
#include <memory>

namespace zelmo {

class AppNavigator;
struct ChatSession;

// Where the chat screen leads: in the right pane when the window is wide (asked at the moment of
// the action), else on the router.
class ChatRoutes : public QObject {
    Q_OBJECT
public:
    ChatRoutes(const ChatSession& session, std::shared_ptr<AppNavigator> navigator, QObject* parent = nullptr);

    void openChatInfo();
    void openLeaderboard();
    // The moderation page, for a member when a username is given.
    void openModeration(const QString& targetUsername = {});
    void openProfile(const Message& message);
    void openPeerProfile();
    // A system message's map opens the chat's territory map; its button opens the event's point.
    void openEventMap();
    void openPoint(qint64 pointId);
    // The chat leaves the screen: unselected in the list when wide, else back (or to the chats).
    void closeChat();
    // Back from a full-window chat, or to the chats when nothing is under it.
    void leave();
    // The chat no longer exists: the pane that shows it empties, a full-window chat goes back to
    // the chats (with any page opened over it).
    void closeDeletedChat(bool inPane);
    // A direct chat just started: in the pane it takes the pane's place, selected in the list;
    // elsewhere the router goes to it.
    void openDirectChat(const QString& chatId, const QString& title, bool inPane);

Q_SIGNALS:
    // The moderation page closed having changed something: the messages load again.
    void moderated();

private:
    QCoro::Task<> awaitModeration(QCoro::Task<std::optional<bool>> pushed);
    // The user profile page, in the pane when wide, else on the router, with the chat it was
    // opened from.
    void openUser(UserProfileArguments user);

    const ChatSession& m_session;
    std::shared_ptr<AppNavigator> m_nav;
};

}  // namespace zelmo
