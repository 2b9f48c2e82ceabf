#pragma once

#include "core/navigation/app_navigator.h"
#include "core/navigation/route_state.h"
#include "core/stream/subscription.h"
#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"
#include "presentation/bloc/chat/chat_bloc.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace zelmo {

class AppRouter;
class ChatInfoBloc;
class LocalDatabase;
struct SocketEvent;
template <typename T>
class Broadcast;

// How a chat screen is opened: an existing chat, or a direct conversation that may not exist yet.
enum class ChatMode { regular = 0, direct = 1 };

struct ChatScreenArgs {
    QString chatId;  // numeric id, chat username, or "dm-" + user id in direct mode
    std::optional<QString> title;
    std::optional<QString> messageId;
    std::optional<qint64> peerUserId;
    ChatMode mode = ChatMode::regular;
    std::optional<QString> peerUsername;
};

// Everything the chat screen reaches outside itself; tests replace each piece.
struct ChatScreenDeps {
    LocalDatabase* store = nullptr;  // drafts
    // The chat's information and the viewer's rights, loaded and then kept current from the store.
    std::function<std::shared_ptr<ChatInfoBloc>()> makeChatInfoBloc;
    std::function<std::shared_ptr<ChatBloc>(QString chatId, bool isDirect)> makeChatBloc;
    Broadcast<SocketEvent>* socketEvents = nullptr;
    std::function<void(QString)> joinChat;  // the realtime channel's join
    std::function<QCoro::Task<>(QString chatId)> joinAsMember;
    std::function<QCoro::Task<>(QString messageId)> deleteMessage;
    std::function<QCoro::Task<>(QString messageId, bool pinned)> pinMessage;
    std::function<QCoro::Task<>(QString messageId, QString reason)> reportMessage;
    std::function<QCoro::Task<>(QString messageId, QString emoji)> addReaction;
    std::function<QCoro::Task<>(QString messageId, QString emoji)> removeReaction;
    std::function<void(QString)> leaveChat;
    std::function<void(QString)> markChatRead;
    std::function<void(QString)> markChatInactive;
    // Tells the server the chat has been read up to its newest message (the newest page is read).
    std::function<QCoro::Task<>(QString chatId)> markReadOnServer;
    std::function<QCoro::Task<qint64>(QString messageId, QString chatReference)> getMessageContext;
    std::function<QCoro::Task<Chat>(qint64 userId)> startDirectChat;
    std::function<QCoro::Task<Message>(qint64 chatId, QString text)> sendDirectText;
    std::function<QCoro::Task<>(qint64 userId)> blockUser;

    // Where the chat leads; "wide" is asked at the moment of the action.
    std::shared_ptr<AppNavigator> navigator;

    // The process-wide services and the router; `context` answers "wide".
    static ChatScreenDeps standard(AppRouter& router, const QWidget* context);
};

// The chat screen's behaviour without widgets: the chat's information, its state container,
// the realtime events of this chat, drafts, read marks, scrolling triggers, opening at a
// message and the direct-chat start.
class ChatScreenController : public QObject {
    Q_OBJECT
public:
    enum class Phase { starting, directEmpty, loading, error, loaded };

    ChatScreenController(ChatScreenArgs args, ChatScreenDeps deps, QObject* parent = nullptr);
    ~ChatScreenController() override;

    // Starts the direct-chat start or the information load.
    void start();
    // The screen goes away: releases the chat and saves the draft at once.
    void dispose();

    Phase phase() const { return m_phase; }
    const ChatScreenArgs& args() const { return m_args; }
    const QString& title() const { return m_title; }
    const QString& icon() const { return m_icon; }
    const QString& color() const { return m_color; }
    qint64 memberCount() const { return m_memberCount; }
    qint64 background() const { return m_background; }
    bool isDirect() const { return m_isDirect; }
    const QList<Message>& pinnedMessages() const { return m_pinned; }
    const ChatActions& actions() const { return m_actions; }
    std::optional<qint64> userId() const { return m_actions.userId(); }
    const std::optional<QString>& resolvedChatId() const { return m_resolvedChatId; }
    const QString& chatReference() const { return m_chatRef; }
    const QString& errorText() const { return m_errorText; }
    bool errorIsNotFound() const { return m_notFound; }
    const std::shared_ptr<ChatBloc>& chatBloc() const { return m_bloc; }
    const std::shared_ptr<ChatInfoBloc>& chatInfoBloc() const { return m_infoBloc; }
    bool isAtNewestEnd() const { return m_atNewestEnd; }
    const QString& text() const { return m_text; }
    // The chat the app-bar pages address: the resolved id, else the direct start's, else the route's.
    QString targetChatId() const;
    // Whether moderation is offered: any of the six management rights.
    bool canModerate() const;

    // The user typed (not a programmatic change).
    void onTextEdited(const QString& text);
    // Programmatic changes (a restored draft, clearing after a send): no draft save.
    void setTextSilently(const QString& text) { m_text = text; }
    // Sends the text as typed, as a reply when one is set; false when nothing was sent (empty,
    // the user unknown, or the chat not loaded).
    bool send(const QString& text);
    const std::optional<Message>& replyTo() const { return m_replyTo; }
    void setReplyTo(const Message& message);
    void clearReply();
    bool isJoining() const { return m_joining; }
    // Joins the chat as a member; the input replaces the join button at once.
    QCoro::Task<> joinChatAsMember();
    // Message actions; each answers whether the server took it (the screen tells the user).
    QCoro::Task<bool> pinMessage(Message message);
    // The row collapses first; the request goes out after 320 ms.
    QCoro::Task<bool> deleteMessage(QString messageId);
    // Empty on success, else the failure's text.
    QCoro::Task<std::optional<QString>> reportMessage(QString messageId, QString reason);
    void resendMessage(const Message& message);
    // Removes the viewer's reaction when it is this emoji, else gives the viewer this one: shown
    // at once, then asked of the server, and put back as it was when the server refuses.
    // Empty on success, else the failure's text.
    QCoro::Task<std::optional<QString>> toggleReaction(Message message, QString emoji);
    const QSet<QString>& deletingIds() const { return m_deleting; }
    int bannerIndex() const { return m_bannerIndex; }
    // A tap on the pinned banner: goes to the shown pin (loading the window around it when it is
    // not listed).
    void openPinned(bool listed);
    // The banner's next control: the following pin, after the last the first.
    void showNextPin();
    void setBannerIndex(int index);
    bool canSend() const;
    // The empty direct state's send: the text stays until the chat exists and took it. While it
    // runs a second one does nothing.
    QCoro::Task<> sendFirstDirectMessage(QString text);
    bool isSendingFirstMessage() const { return m_sendingFirst; }

    // The list moved: offset from the newest end and distance left to the oldest message.
    void onScroll(qreal offset, qreal distanceToOldest);
    void retry();

    void openChatInfo();
    void openLeaderboard();
    // The moderation page, for a member when a username is given.
    void openModeration(const QString& targetUsername = {});
    const QString& chatUsername() const { return m_chatUsername; }
    bool isDisposed() const { return m_disposed; }
    void openProfile(const Message& message);
    void openPeerProfile();
    // A system message's map opens the chat's territory map; its button opens the event's point.
    void openEventMap();
    void openPoint(qint64 pointId);

    // The peer of a direct chat, and how the block dialog names it (username, else id).
    std::optional<qint64> peerId() const { return m_peerId; }
    QString peerDisplayName() const;
    // Blocks the peer; on success tells `peerBlocked` and closes the chat. Empty on success, else
    // the failure's text.
    QCoro::Task<std::optional<QString>> blockPeer();

Q_SIGNALS:
    void phaseChanged();
    void infoChanged();
    void chatBlocReady();
    void draftRestored(const QString& text);
    void textCleared();
    void replyChanged();
    void pinnedChanged();
    void deletingChanged();
    void joiningChanged();
    void joinFailed(const QString& error);
    // A failed send: "email", "funds" or "other".
    void sendFailed(const QString& kind, const QString& text);
    void jumpToMessage(const QString& id);
    // A listed pin was tapped: scroll to it.
    void scrollToPinned(const QString& id);
    void followNewest();
    void snackBar(const QString& text);
    // The direct chat now exists: open it as a regular chat.
    void directChatStarted(const QString& chatId, const QString& title);
    // The peer was blocked (named as in the dialog); the chat closes right after.
    void peerBlocked(const QString& name);
    // The empty direct state's send started or ended: its input is disabled meanwhile.
    void firstMessageSendingChanged(bool running);
    // A reaction was added (not removed): the burst of that emoji plays.
    void reactionBurst(const QString& emoji);

private:
    // The chat leaves the screen: unselected in the list when wide, else back (or to the chats).
    void closeChat();
    QCoro::Task<> _initDirectChat();
    void loadInfo(const QString& reference);
    // The viewer's rights changed here (joined, banned, unbanned): the information follows.
    void actionsChanged();
    void onInfoLoaded(const Chat& chat, const ChatActions& actions);
    void onInfoError(const QString& text, bool notFound);
    QCoro::Task<> _loadAroundMessage(QString messageId);
    QCoro::Task<> restoreDraft(QString chatId);
    QCoro::Task<> reloadAfterModeration(QCoro::Task<std::any> pushed);
    void _setupWebSocketListener();
    void onSocketEvent(const SocketEvent& event);
    void onChatState(const ChatState& state);
    void saveDraftNow();
    void setPhase(Phase phase);

    ChatScreenArgs m_args;
    ChatScreenDeps m_deps;
    Phase m_phase = Phase::loading;

    std::optional<QString> m_resolvedChatId;
    std::optional<QString> m_lastHandledId;
    std::optional<QString> m_directChatId;
    QString m_chatRef;
    QString m_chatUsername;
    QString m_title = QStringLiteral("Chat");
    QString m_icon;
    QString m_color = QStringLiteral("#007AFF");
    qint64 m_memberCount = 0;
    qint64 m_background = 0;
    QList<Message> m_pinned;
    bool m_isDirect = false;
    std::optional<qint64> m_peerId;
    std::optional<QString> m_peerUsername;
    ChatActions m_actions = ChatActions::guest();
    QString m_errorText;
    bool m_notFound = false;

    std::shared_ptr<ChatInfoBloc> m_infoBloc;
    std::shared_ptr<ChatBloc> m_bloc;
    Subscription m_blocSubscription;
    Subscription m_socketSubscription;
    Subscription m_infoSubscription;
    bool m_atNewestEnd = true;
    QString m_text;
    QTimer m_draftTimer;
    std::optional<Message> m_replyTo;
    QSet<QString> m_deleting;
    int m_bannerIndex = 0;
    bool m_joining = false;
    bool m_sendingFirst = false;
    // Others' messages shown while open that the server still counts as unread; told after a
    // pause and when the screen closes.
    bool m_serverUnread = false;
    QTimer m_serverReadTimer;
    void tellServerRead();
    bool m_disposed = false;
};

// A reaction event applied to a message's reactions: "remove" drops that user's emoji; any other
// action gives the user that emoji (once) in place of their others.
QList<MessageReaction> applyReactionEvent(const Message& message, const QString& userId, const QString& emoji,
                                          const QString& action, const DateTime& now);

// The actions after a ban or unban event for the viewer.
ChatActions bannedActions(const ChatActions& current, bool permanent, std::optional<QString> reason,
                          std::optional<QString> expires);
ChatActions unbannedActions(const ChatActions& current);
// Whether a ban event concerns the viewer: it names no user, or names the viewer.
bool banEventConcernsViewer(const Json& data, std::optional<qint64> viewerId);

}  // namespace zelmo
