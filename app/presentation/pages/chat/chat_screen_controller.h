#pragma once

#include "core/stream/subscription.h"
#include "domain/entities/chat_notice.h"
#include "presentation/pages/chat/chat_draft.h"
#include "presentation/pages/chat/chat_membership.h"
#include "presentation/pages/chat/chat_message_actions.h"
#include "presentation/pages/chat/chat_outbox.h"
#include "presentation/pages/chat/chat_pins.h"
#include "presentation/pages/chat/chat_reactions.h"
#include "presentation/pages/chat/chat_reading_position.h"
#include "presentation/pages/chat/chat_routes.h"
#include "presentation/pages/chat/chat_screen_deps.h"
#include "presentation/pages/chat/chat_session.h"
#include "presentation/pages/page_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zelmo {

class Chat;

// The chat screen's behaviour without widgets: loads the chat's information and its messages,
// keeps the shared session current and routes this chat's realtime events to the parts that
// own each behaviour (draft, pins, reactions, sending, message actions, membership, reading
// position, routes).
class ChatScreenController : public QObject {
    Q_OBJECT
public:
    enum class Phase { starting, directEmpty, loading, error, loaded };

    ChatScreenController(PageContext context, ChatScreenDeps deps, ChatScreenArgs args, QObject* parent = nullptr);
    ~ChatScreenController() override;

    // Starts the direct-chat start or the information load.
    void start();
    // The screen goes away: releases the chat and saves the draft at once.
    void stop();
    bool isStopped() const { return m_session.stopped; }

    Phase phase() const { return m_phase; }
    const ChatSession& session() const { return m_session; }
    const ChatScreenArgs& args() const { return m_session.args; }
    const QString& title() const { return m_title; }
    const QString& icon() const { return m_icon; }
    const QString& color() const { return m_color; }
    qint64 memberCount() const { return m_memberCount; }
    qint64 background() const { return m_background; }
    bool isDirect() const { return m_session.isDirect; }
    const ChatActions& actions() const { return m_session.actions; }
    std::optional<qint64> userId() const { return m_session.userId(); }
    // Whose messages the list shows as one's own: the details' viewer, else the signed-in user (the
    // stored messages are read before the details come, or when they fail).
    std::optional<qint64> ownerOfOwnMessages() const
    {
        return m_session.userId() ? m_session.userId()
                                  : (m_session.ownCard ? std::optional<qint64>(m_session.ownCard->id()) : std::nullopt);
    }
    const QString& errorText() const { return m_errorText; }
    bool errorIsNotFound() const { return m_notFound; }
    // The chat's details (the viewer's rights, the composer's state) came from the server.
    bool hasDetails() const { return m_hasDetails; }
    // The details failed while the stored messages are shown: the reason is errorText().
    bool detailsFailed() const { return m_detailsFailed; }
    const std::shared_ptr<ChatBloc>& chatBloc() const { return m_session.bloc; }
    const std::shared_ptr<ChatInfoBloc>& chatInfoBloc() const { return m_infoBloc; }
    // Whether moderation is offered: any of the six management rights.
    bool canModerate() const;
    // The details load again when they failed, and the messages load again (the banner starts
    // at the first pin).
    void retry();

    ChatDraft& draft() { return m_draft; }
    ChatPins& pins() { return m_pins; }
    const ChatPins& pins() const { return m_pins; }
    ChatReactions& reactions() { return m_reactions; }
    ChatOutbox& outbox() { return m_outbox; }
    const ChatOutbox& outbox() const { return m_outbox; }
    ChatMessageActions& messageActions() { return m_messageActions; }
    ChatMembership& membership() { return m_membership; }
    const ChatMembership& membership() const { return m_membership; }
    ChatReadingPosition& readingPosition() { return m_reading; }
    ChatRoutes& routes() { return m_routes; }
    const PageContext& context() const { return m_context; }

Q_SIGNALS:
    void phaseChanged();
    void infoChanged();
    void chatBlocReady();
    // The signed-in user's card is known (session().ownCard).
    void ownCardChanged();
    void jumpToMessage(const QString& id);
    void followNewest();
    // The chat was deleted or absorbed by another while open.
    void chatDeleted();
    // The store could not save (its disk is full): the sentence to show.
    void storeProblem(const QString& text);

private:
    QCoro::Task<> startDirectChat();
    void loadInfo(const QString& reference);
    // A chat the store holds shows what it holds of it while its details load.
    QCoro::Task<> openStored(QString reference);
    QCoro::Task<> loadOwnCard();
    // The viewer's rights changed here (joined, banned, unbanned): the information follows.
    void onActionsChanged();
    // The viewer's role or ban may have changed on the server: the details are asked for again.
    void refreshDetails();
    void onInfoLoaded(const Chat& chat, const ChatActions& actions);
    void takeChat(const Chat& chat);
    void openMessages(const QString& chatId);
    void onInfoError(const QString& text, bool notFound);
    void loadAround(const QString& messageId);
    QCoro::Task<> loadAroundMessage(QString messageId);
    void listenToRealtime();
    // The server is reachable again: what failed to load for want of it is asked for again.
    void onReconnected();
    void onSocketEvent(const SocketEvent& event);
    void onNewMessage(const Message& message);
    void onChatState(const ChatState& state);
    void setPhase(Phase phase);

    PageContext m_context;
    ChatScreenDeps m_deps;
    ChatSession m_session;
    Phase m_phase = Phase::loading;

    std::optional<QString> m_lastHandledId;
    QString m_title = QStringLiteral("Chat");
    QString m_icon;
    QString m_color;
    qint64 m_memberCount = 0;
    qint64 m_background = 0;
    QString m_errorText;
    bool m_notFound = false;
    QString m_infoReference;
    bool m_hasDetails = false;
    bool m_detailsFailed = false;

    std::shared_ptr<ChatInfoBloc> m_infoBloc;
    Subscription m_blocSubscription;
    Subscription m_socketSubscription;
    Subscription m_connectionSubscription;
    Subscription m_infoSubscription;
    // Pin changes, deletions and bans heard while the chat's details were on its way: they may be
    // newer than that answer, so they go over it once it is in.
    std::vector<SocketEvent> m_eventsWhileLoading;

    // The parts; they hold the session, so they come after it.
    ChatDraft m_draft;
    ChatPins m_pins;
    ChatReactions m_reactions;
    ChatOutbox m_outbox;
    ChatMessageActions m_messageActions;
    ChatRoutes m_routes;
    ChatMembership m_membership;
    ChatReadingPosition m_reading;
};

}  // namespace zelmo
