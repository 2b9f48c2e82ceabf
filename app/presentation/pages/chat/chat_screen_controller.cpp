/*
 * Opens one chat and keeps it current until it is stopped. start() asks for the details and the
 * stored copy side by side; the first usable answer fills m_session through takeChat and starts
 * the messages in openMessages, and m_lastHandledId keeps the other from starting them again. The
 * parts for pins, reactions, sending, membership and reading are built on that same session and
 * linked by signals in the constructor. Socket events reach them through onSocketEvent, which
 * holds some back until the details are in. After stop() incoming states and events are ignored.
 */
#include "presentation/pages/chat/chat_screen_controller.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/stream/broadcast.h"
#include "core/theme/tokens.h"
#include "core/utils/overloaded.h"
#include "data/datasources/socket_data_source.h"
#include "data/datasources/socket_notices.h"
#include "data/local/chat_store.h"
#include "domain/repositories/chat_actions_repository.h"
#include "presentation/bloc/chat_info/chat_info_bloc.h"
#include "presentation/pages/chat/chat_presence.h"

#include <QDebug>

#include <algorithm>

namespace zelmo {

// The parameters are moved into m_context and m_deps, so the later initialisers must read the
// members and not the emptied parameters. Members are initialised in the order the class declares
// them: m_context, m_deps, m_session and m_draft have to be declared ahead of the parts that take
// them.
ChatScreenController::ChatScreenController(PageContext context, ChatScreenDeps deps, ChatScreenArgs args,
                                           QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_deps(std::move(deps)), m_color(ChatColors::defaultText),
      m_draft(m_deps.store, m_context.scheduler), m_pins(m_session, m_deps.actions, m_context.scheduler),
      m_reactions(m_session, m_deps.actions),
      m_outbox(m_session, m_draft, m_deps.actions, m_deps.directMessages, m_deps.replies),
      m_messageActions(m_session, m_deps.actions, m_context.scheduler), m_routes(m_session, m_context.navigator),
      m_membership(m_session, {m_deps.chats, m_deps.presence, m_deps.actions}, [this] { m_routes.closeChat(); }),
      m_reading(m_session, m_deps.presence, m_context.scheduler)
{
    m_session.args = std::move(args);
    if (m_session.args.title)
        m_title = *m_session.args.title;
    m_session.reference = m_session.args.chatId;
    // A jump asked for by the pins takes the same path as opening the chat at a message.
    connect(&m_pins, &ChatPins::loadAround, this, &ChatScreenController::loadAround);
    connect(&m_messageActions, &ChatMessageActions::messageDeleted, &m_pins, &ChatPins::onMessageDeleted);
    connect(&m_membership, &ChatMembership::actionsChanged, this, &ChatScreenController::onActionsChanged);
    connect(&m_outbox, &ChatOutbox::writeRefused, &m_membership, &ChatMembership::onWriteRefused);
    connect(&m_membership, &ChatMembership::detailsStale, this, &ChatScreenController::refreshDetails);
    connect(&m_reactions, &ChatReactions::refused, this, &ChatScreenController::refreshDetails);
    // After moderation both the pins and the messages may be out of date, so both are loaded anew.
    // Before a bloc exists there is nothing to reload.
    connect(&m_routes, &ChatRoutes::moderated, this, [this] {
        if (!m_session.bloc)
            return;
        m_pins.restart();
        m_session.bloc->add(LoadChatMessagesEvent{});
    });
}

// Covers a controller destroyed without an earlier stop(); after one, the call does nothing.
ChatScreenController::~ChatScreenController()
{
    stop();
}

// The phase is stored before the signal, so listeners can read the new one. The signal is sent
// even when the phase stays the same.
void ChatScreenController::setPhase(Phase phase)
{
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void ChatScreenController::start()
{
    const ChatScreenArgs& args = m_session.args;
    // A direct chat known only by its peer has to be started first: its chat id comes with the
    // answer, and startDirectChat then goes on to loadInfo itself.
    if (args.mode == ChatMode::direct && args.peerUserId) {
        setPhase(Phase::starting);
        detached(startDirectChat(), QStringLiteral("direct chat start"));
        return;
    }
    if (m_deps.signedInUser)
        detached(loadOwnCard(), QStringLiteral("own card"));
    setPhase(Phase::loading);
    // The details and the stored copy are asked for together and may arrive in either order;
    // openStored and onInfoLoaded each allow for the other having been first.
    loadInfo(args.chatId);
    if (m_deps.store)
        detached(openStored(args.chatId), QStringLiteral("stored chat"));
}

// Shows the chat from this device while the details are still on their way. A reference that
// parses as a number, such as "123", is looked up by id, another, such as "news", by key. A failed
// read is logged and treated like a chat that is not stored.
QCoro::Task<> ChatScreenController::openStored(QString reference)
{
    auto alive = guard(this);
    std::optional<Chat> stored;
    try {
        // The list opens a chat by its username where it has one.
        if (const std::optional<qint64> id = parseChatInteger(reference))
            stored = co_await m_deps.store->getChatById(*id);
        else
            stored = co_await m_deps.store->getChatByKey(reference);
    } catch (...) {
        qCWarning(lcChats) << "Reading the stored chat failed:" << currentExceptionText();
    }
    if (!alive)
        co_return;
    // The details may have come first, or found no such chat.
    const bool failedFirst = m_phase == Phase::error;
    // A set m_lastHandledId means the details have already opened the chat, and older stored
    // values must not overwrite them. Details that failed for another reason than a missing chat
    // do not stop the stored copy from being shown.
    if (m_session.stopped || !stored || m_lastHandledId || (failedFirst && m_notFound))
        co_return;
    const QString id = QString::number(stored->id());
    takeChat(*stored);
    m_pins.setFromChat(stored->pinnedMessages(), true);
    // Keeps the earlier failure in mind although the phase turns to loaded: onReconnected and
    // retry() look at this flag to ask for the details again.
    m_detailsFailed = failedFirst;
    openMessages(id);
    Q_EMIT infoChanged();
}

// The signed-in user's card goes on the copies made here, which the server has not answered yet.
QCoro::Task<> ChatScreenController::loadOwnCard()
{
    auto alive = guard(this);
    std::optional<User> user;
    try {
        user = co_await m_deps.signedInUser();
    } catch (...) {
        qCWarning(lcChats) << "Reading the signed-in user failed:" << currentExceptionText();
    }
    // Without a user the session's card stays unset and no signal is sent.
    if (!alive || !user)
        co_return;
    const User& u = *user;
    m_session.ownCard = MessageSender(MessageSender::Data{.id = u.id(),
                                                          .name = u.name(),
                                                          .username = u.username(),
                                                          .avatarUrl = u.avatarUrl(),
                                                          .avatarEmoji = u.avatarEmoji(),
                                                          .avatarColor = u.avatarColor(),
                                                          .bio = u.bio(),
                                                          .reputationScore = u.reputationScore(),
                                                          .trustLevel = u.trustLevel(),
                                                          .isVerified = u.isVerified(),
                                                          .isLocal = u.isLocal()});
    Q_EMIT ownCardChanged();
}

QCoro::Task<> ChatScreenController::startDirectChat()
{
    auto alive = guard(this);
    std::optional<Chat> chat;
    try {
        chat = co_await m_deps.actions->startDirectChat(*m_session.args.peerUserId);
    } catch (...) {
        qCWarning(lcChats) << "Direct chat start failed:" << currentExceptionText();
    }
    if (!alive || m_session.stopped)
        co_return;
    // A failed request, an empty answer and a chat with id 0 all end in the empty direct page. Its
    // title is the route's title, else the peer's username, else the fixed text.
    if (!chat || chat->id() == 0) {
        const ChatScreenArgs& args = m_session.args;
        m_title = args.title.value_or(args.peerUsername.value_or(QStringLiteral("Direct Message")));
        setPhase(Phase::directEmpty);
        Q_EMIT infoChanged();
        co_return;
    }
    // From here on the chat loads like one opened by its id.
    m_session.directChatId = QString::number(chat->id());
    setPhase(Phase::loading);
    loadInfo(*m_session.directChatId);
}

// The first call builds the bloc and its subscription; later ones, as from retry(), only add
// another load to the same bloc. The reference is kept so that a retry asks for the same chat.
void ChatScreenController::loadInfo(const QString& reference)
{
    m_infoReference = reference;
    if (!m_infoBloc) {
        // Listening starts before the details are requested, so that changes arriving during the
        // load can be held and applied over them.
        listenToRealtime();
        m_infoBloc = m_deps.makeChatInfoBloc();
        m_infoSubscription = m_infoBloc->listen([this](const ChatInfoState& state) {
            if (m_session.stopped)
                return;
            if (const auto* loaded = std::get_if<ChatInfoLoaded>(&state))
                onInfoLoaded(loaded->chat, loaded->actions);
            else if (const auto* error = std::get_if<ChatInfoError>(&state))
                onInfoError(error->message, error->isNotFound);
        });
    }
    m_infoBloc->add(LoadChatInfoEvent(reference));
}

// onInfoLoaded replaces the session's actions with those the bloc's state carries, so the bloc has
// to learn of a change made on this side.
void ChatScreenController::onActionsChanged()
{
    if (m_infoBloc)
        m_infoBloc->add(UpdateActionsEvent(m_session.actions));
    Q_EMIT infoChanged();
}

void ChatScreenController::refreshDetails()
{
    // Until the first details are in there is nothing to refresh, and the call is dropped.
    if (m_infoBloc && m_hasDetails)
        m_infoBloc->add(RefreshChatInfoEvent{});
}

// The outcome depends on what is on screen: with messages open, a lost connection only marks the
// details as failed, while a missing chat turns the whole page to the error phase. m_notFound also
// keeps onReconnected from retrying on account of that error phase.
void ChatScreenController::onInfoError(const QString& text, bool notFound)
{
    m_errorText = text;
    m_notFound = notFound;
    // The stored messages stay readable; only a chat the server no longer has closes them.
    if (m_lastHandledId && !notFound) {
        m_detailsFailed = true;
        Q_EMIT infoChanged();
        return;
    }
    setPhase(Phase::error);
}

// Runs for the first details and for each later refresh. Only an id not handled yet opens the
// messages; when the stored copy has already done so, the details just update the session, the
// pins and the allowed actions.
void ChatScreenController::onInfoLoaded(const Chat& chat, const ChatActions& actions)
{
    const QString id = QString::number(chat.id());
    // An empty m_lastHandledId differs from every id, so the first chat counts as new.
    const bool isNew = id != m_lastHandledId;
    const bool firstDetails = !m_hasDetails;
    m_hasDetails = true;
    m_detailsFailed = false;
    takeChat(chat);
    m_pins.setFromChat(chat.pinnedMessages(), isNew);
    m_session.actions = actions;
    if (isNew)
        openMessages(id);
    if (firstDetails) {
        // The held events are replayed only now, because the handlers need the session's chat id
        // and bloc, and because m_hasDetails must be set or onSocketEvent would hold them again.
        // The exchange empties the list before the first one is handled.
        for (const SocketEvent& event : std::exchange(m_eventsWhileLoading, {}))
            onSocketEvent(event);
    }
    Q_EMIT infoChanged();
}

// The chat's identity and look as the information gives them.
void ChatScreenController::takeChat(const Chat& chat)
{
    ChatSession& s = m_session;
    s.isDirect = chat.isDirect();
    const auto& peer = chat.peer();
    if (s.isDirect) {
        // The stored or loaded chat may come without its peer; the id and username given by the
        // route then stand in.
        s.peerId = peer ? std::optional<qint64>(peer->id()) : s.args.peerUserId;
        s.peerUsername = peer && peer->username() ? peer->username() : s.args.peerUsername;
        s.peer = peer;
    }
    s.chatId = QString::number(chat.id());
    s.reference = chat.username() && !chat.username()->isEmpty() ? *chat.username() : s.args.chatId;
    s.username = chat.username().value_or(QString());
    // In a direct chat the peer's name wins, then the peer's username, then the chat's own name.
    // An empty name counts as none: a peer with name "" and username "k7" is titled "k7".
    if (s.isDirect && peer && peer->name() && !peer->name()->isEmpty())
        m_title = *peer->name();
    else if (s.isDirect && peer && peer->username() && !peer->username()->isEmpty())
        m_title = *peer->username();
    else
        m_title = chat.name();
    m_icon = chat.icon();
    m_color = chat.color();
    m_background = chat.background();
    m_memberCount = chat.memberCount();
}

// The first information of this chat: joins it, restores the draft and loads the messages.
void ChatScreenController::openMessages(const QString& chatId)
{
    // Marked as handled first: details or a stored copy arriving later with this id will not join,
    // restore and load a second time.
    m_lastHandledId = chatId;
    m_deps.presence->join(chatId);
    m_deps.presence->markRead(chatId);
    m_draft.open(chatId);
    // Comes after the draft is opened for this chat, since the outbox works on that draft.
    m_outbox.restoreReply();
    m_session.bloc = m_deps.makeChatBloc(chatId, m_session.isDirect);
    // Subscribed before the first load is added, so that no state resulting from it is missed.
    m_blocSubscription = m_session.bloc->listen([this](const ChatState& state) { onChatState(state); });
    if (m_session.args.messageId)
        loadAround(*m_session.args.messageId);
    else
        m_session.bloc->add(LoadChatMessagesEvent{});
    setPhase(Phase::loaded);
    // Sent last, when the bloc, its first event and the phase are in place for whoever reacts.
    Q_EMIT chatBlocReady();
}

void ChatScreenController::loadAround(const QString& messageId)
{
    detached(loadAroundMessage(messageId), QStringLiteral("open at message"));
}

QCoro::Task<> ChatScreenController::loadAroundMessage(QString messageId)
{
    if (!m_session.bloc || !m_session.chatId)
        co_return;
    auto alive = guard(this);
    // The coroutine holds its own share of the bloc, which keeps it alive until the answer is in.
    std::shared_ptr<ChatBloc> bloc = m_session.bloc;
    const QString reference = !m_session.reference.isEmpty() ? m_session.reference : *m_session.chatId;
    std::optional<qint64> offset;
    try {
        offset = co_await m_deps.actions->getMessageContext(messageId, reference);
    } catch (...) {
        qCWarning(lcChats) << "Message context failed:" << currentExceptionText();
    }
    if (!alive)
        co_return;
    // The window starts 25 below the message's offset but not below 0: offset 100 gives 75, offset
    // 10 gives 0. The inner max keeps the upper bound from falling under the lower one, which
    // std::clamp does not allow, so offset -3 also gives 0. Without an offset the ordinary load is
    // used.
    if (offset)
        bloc->add(
            LoadMessagesAroundEvent(messageId, std::clamp<qint64>(*offset - 25, 0, std::max<qint64>(*offset, 0))));
    else
        bloc->add(LoadChatMessagesEvent{});
}

void ChatScreenController::listenToRealtime()
{
    // Both streams are optional: without them the chat still loads, but hears no reconnects or
    // live events.
    if (m_deps.connections)
        m_connectionSubscription = m_deps.connections->listen([this](const quint64&) { onReconnected(); });
    if (!m_deps.socketEvents)
        return;
    m_socketSubscription = m_deps.socketEvents->listen([this](const SocketEvent& event) {
        // An exception from one event is logged here and does not travel on into the stream that
        // delivered it.
        try {
            onSocketEvent(event);
        } catch (const std::exception& e) {
            qCWarning(lcChats).noquote() << "Error processing WebSocket message: " + QString::fromUtf8(e.what());
        }
    });
}

void ChatScreenController::onReconnected()
{
    if (m_session.stopped)
        return;
    // Messages can fail on their own while the details are fine, so the bloc's state is looked at
    // separately. A chat that was not found is no reason to retry, as a new connection would not
    // bring it back.
    const bool messagesFailed = m_session.bloc && std::holds_alternative<ChatError>(m_session.bloc->state());
    if (m_detailsFailed || (m_phase == Phase::error && !m_notFound) || messagesFailed)
        retry();
}

void ChatScreenController::onSocketEvent(const SocketEvent& event)
{
    if (m_session.stopped)
        return;
    // A stored chat can be open before its details are in. Changes to messages or membership are
    // held even then, while a new message passes on to the handlers.
    if (!m_hasDetails) {
        // Edits, deletions, clearing and bans that come before the details are applied over them.
        const bool held = std::visit(
            Overloaded{
                [](const OneOf<live::MessageChanged, live::MessageDeleted, live::ChatCleared, live::Membership> auto&) {
                    return true;
                },
                // The rest are dropped while the details load.
                [](const OneOf<live::Unknown, live::NewMessage, live::EncryptedMessage, live::Reaction,
                               live::ChatCreated, live::ChatChanged, live::ChatDeleted, live::BalanceChanged,
                               live::PointUpserted, live::PointDeleted, live::PointFavoriteChanged, live::QrActivated,
                               live::NotificationPushed, live::ForceLogout, live::Unreadable> auto&) { return false; },
            },
            event.event);
        if (held) {
            m_eventsWhileLoading.push_back(event);
            return;
        }
        // With no chat open yet, an event that is not held has nothing to act on and is dropped.
        if (!m_session.chatId || !m_session.bloc)
            return;
    }
    // A member's role changed ("chat_updated") or the chat's settings did ("chat_info_updated", the
    // owner letting members write or not): only the details tell what the viewer may do now.
    if (const auto* changed = std::get_if<live::ChatChanged>(&event.event);
        changed && changed->chatId == *m_session.chatId) {
        refreshDetails();
        return;
    }
    // The chat id is set on both ways to this point: takeChat has stored it with the details, or
    // the check above has found it. An event that gives no notice for this chat ends here.
    const std::optional<ChatNotice> notice = chatNoticeIn(event, *m_session.chatId);
    if (!notice)
        return;
    // Every kind is named: a new one stops the build here until it is decided.
    std::visit(Overloaded{
                   [this](const NewMessageNotice& arrived) { onNewMessage(arrived.message); },
                   [this](const MembershipNotice& membership) {
                       if (membership.banned)
                           m_membership.onBanned(membership.ban);
                       else
                           m_membership.onUnbanned(membership.ban);
                   },
                   [this](const ChatClearedNotice&) { m_pins.clear(); },
                   // Another member's pin or unpin: the banner follows at once, like the bubble's mark.
                   [this](const MessageChangeNotice& changed) { m_pins.onPinChanged(changed.message); },
                   [this](const ReactionNotice& reaction) { m_reactions.onNotice(reaction); },
                   // A message deleted leaves the pins.
                   [this](const MessageDeletedNotice& deleted) { m_pins.onMessageDeleted(deleted.messageId); },
                   // The chat deleted leaves the screen: nothing more is heard from a chat that is gone.
                   [this](const ChatDeletedNotice&) {
                       // Cancelled before the signal, so that no further event is handled while
                       // listeners close the screen.
                       m_socketSubscription.cancel();
                       Q_EMIT chatDeleted();
                   },
               },
               *notice);
}

void ChatScreenController::onNewMessage(const Message& message)
{
    // At the newest end the list takes live messages from the store, which the sync service
    // fills in batches; only an older window hears of each one.
    const auto* shown = std::get_if<ChatLoaded>(&m_session.bloc->state());
    if (shown && shown->hasNewer)
        m_session.bloc->add(NewMessageEvent(message));
    // Read here, yet counted by the server: it is told once things are quiet.
    const std::optional<qint64> me = m_session.userId();
    // While the user's own id is unknown, the message counts as someone else's.
    if (!me || message.senderId() != *me)
        m_reading.onOthersMessage();
}

// A store notice is passed on in addition to what follows, but of the rest only one happens: a
// send error comes before a jump, and a jump before following the newest. The list is not told to
// follow while more is loading or newer messages lie beyond the window.
void ChatScreenController::onChatState(const ChatState& state)
{
    const auto* loaded = std::get_if<ChatLoaded>(&state);
    if (!loaded)
        return;
    if (loaded->storeNotice)
        Q_EMIT storeProblem(*loaded->storeNotice);
    if (loaded->sendError)
        m_outbox.onSendError(*loaded->sendError);
    else if (loaded->targetMessageId)
        Q_EMIT jumpToMessage(*loaded->targetMessageId);
    else if (!loaded->isLoadingMore && !loaded->hasNewer)
        Q_EMIT followNewest();
}

// Serves both the viewer's retry and a reconnect. The details are asked for again only if they
// failed, whereas the pins and messages are reloaded in either case.
void ChatScreenController::retry()
{
    if (m_detailsFailed || m_phase == Phase::error) {
        m_detailsFailed = false;
        // The loading phase is shown only when no messages were ever opened; otherwise they stay
        // on screen during the retry.
        if (!m_lastHandledId)
            setPhase(Phase::loading);
        Q_EMIT infoChanged();
        loadInfo(m_infoReference);
    }
    m_pins.restart();
    if (m_session.bloc)
        m_session.bloc->add(LoadChatMessagesEvent{});
}

bool ChatScreenController::canModerate() const
{
    const ChatActions& a = m_session.actions;
    // One of these rights is enough.
    return a.canDeleteMessages() || a.canPinMessages() || a.canBlockUsers() || a.canRemoveUsers() ||
           a.canManageRoles() || a.canManageBanned();
}

void ChatScreenController::stop()
{
    if (m_session.stopped)
        return;
    // Set before anything is closed, so that a callback or a coroutine resuming during the
    // shutdown finds the chat stopped.
    m_session.stopped = true;
    m_socketSubscription.cancel();
    m_connectionSubscription.cancel();
    // Each subscription is cancelled before its bloc is closed, so that no state sent on closing
    // is handled.
    m_infoSubscription.cancel();
    if (m_infoBloc)
        m_infoBloc->close();
    m_blocSubscription.cancel();
    if (m_session.bloc)
        m_session.bloc->close();
    // A chat id is set together with joining the chat, so without one there is no presence to give
    // up.
    if (m_session.chatId) {
        m_reading.close();
        m_deps.presence->leave(*m_session.chatId);
        m_deps.presence->markInactive(*m_session.chatId);
    }
    m_draft.close();
}

}  // namespace zelmo
