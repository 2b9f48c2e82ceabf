#include "presentation/pages/chat/chat_screen_controller.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/di/service_locator.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/layout/breakpoints.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/request_failure.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/local_database.h"
#include "data/repositories/dm_repository.h"
#include "data/sync/sync_service.h"
#include "domain/repositories/chat_repository.h"
#include "domain/usecases/get_chat_by_username_usecase.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "domain/usecases/get_chat_messages_usecase.h"
#include "domain/usecases/send_message_usecase.h"
#include "generated/l10n/app_localizations.h"
#include "presentation/bloc/chat_info/chat_info_bloc.h"
#include "presentation/pages/chat/composer_rules.h"
#include "presentation/pages/chat/message_options.h"
#include "presentation/pages/chat_info/page_navigator.h"
#include "presentation/pages/chats/chats_navigator.h"
#include "presentation/widgets/failure_text.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>

namespace zelmo {

namespace {

constexpr int kDraftDelayMs = 400;
constexpr int kServerReadDelayMs = 2000;
constexpr qreal kLoadOlderWithin = 300;

bool samePins(const QList<Message>& a, const QList<Message>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Message& x, const Message& y) { return x.id() == y.id(); });
}

std::optional<QString> jsonText(const Json& data, const char* key)
{
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// A JSON value as text the way ids are compared ("7" and 7 alike).
std::optional<QString> jsonIdText(const Json& data, const char* key)
{
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    if (it->is_number())
        return QString::number(qint64(it->get<double>()));
    return QString::fromStdString(it->dump());
}

}  // namespace

ChatScreenDeps ChatScreenDeps::standard(AppRouter& router, const QWidget* context)
{
    ChatScreenDeps d;
    d.store = &LocalDatabase::instance();
    d.makeChatInfoBloc = [] {
        return std::make_shared<ChatInfoBloc>(sl().get<GetChatInfoUsecase>(), sl().get<GetChatByUsernameUsecase>(),
                                              LocalDatabase::instance());
    };
    d.makeChatBloc = [](QString chatId, bool isDirect) {
        return std::make_shared<ChatBloc>(chatId, sl().get<GetChatMessagesUsecase>(), sl().get<SendMessageUsecase>(),
                                          LocalDatabase::instance(), sl().get<DmRepository>(), isDirect);
    };
    auto socket = sl().get<SocketDataSource>();
    d.socketEvents = &socket->stream();
    d.joinChat = [socket](QString id) { socket->joinChat(id); };
    d.deleteMessage = [](QString id) { return sl().get<ApiDataSource>()->deleteMessage(id); };
    d.pinMessage = [](QString id, bool pinned) { return sl().get<ApiDataSource>()->pinMessage(id, pinned); };
    d.reportMessage = [](QString id, QString reason) { return sl().get<ApiDataSource>()->reportMessage(id, reason); };
    d.addReaction = [](QString id, QString emoji) { return sl().get<ApiDataSource>()->addReaction(id, emoji); };
    d.removeReaction = [](QString id, QString emoji) { return sl().get<ApiDataSource>()->removeReaction(id, emoji); };
    d.joinAsMember = [](QString id) -> QCoro::Task<> { co_await sl().get<ChatRepository>()->joinChatAsMember(id); };
    d.leaveChat = [socket](QString id) { socket->leaveChat(id); };
    d.markChatRead = [](QString id) { detached(sl().get<SyncService>()->markChatRead(id), QStringLiteral("mark read")); };
    d.markChatInactive = [](QString id) { sl().get<SyncService>()->markChatInactive(id); };
    d.markReadOnServer = [](QString id) -> QCoro::Task<> {
        co_await sl().get<GetChatMessagesUsecase>()->execute(id, 1, 0);
    };
    d.getMessageContext = [](QString messageId, QString chat) {
        return sl().get<ApiDataSource>()->getMessageContext(messageId, chat);
    };
    d.startDirectChat = [](qint64 userId) { return sl().get<ApiDataSource>()->startDirectChat(userId); };
    d.blockUser = [](qint64 userId) { return sl().get<ApiDataSource>()->blockUser(userId); };
    d.sendDirectText = [](qint64 chatId, QString text) -> QCoro::Task<Message> {
        const std::optional<qint64> me = SyncService::sharedUserId();
        return sl().get<DmRepository>()->sendText(chatId, text, me.value_or(0));
    };
    d.navigator = standardNavigator(router, context);
    return d;
}

void ChatScreenController::closeChat()
{
    AppNavigator& nav = *m_deps.navigator;
    if (nav.isWide())
        nav.clearSelection();
    else if (nav.canPop())
        nav.pop();
    else
        nav.go(QStringLiteral("/chats"));
}

ChatScreenController::ChatScreenController(ChatScreenArgs args, ChatScreenDeps deps, QObject* parent)
    : QObject(parent), m_args(std::move(args)), m_deps(std::move(deps))
{
    if (m_args.title)
        m_title = *m_args.title;
    m_chatRef = m_args.chatId;
    m_draftTimer.setSingleShot(true);
    m_draftTimer.setInterval(kDraftDelayMs);
    connect(&m_draftTimer, &QTimer::timeout, this, [this] { saveDraftNow(); });
    m_serverReadTimer.setSingleShot(true);
    m_serverReadTimer.setInterval(kServerReadDelayMs);
    connect(&m_serverReadTimer, &QTimer::timeout, this, [this] {
        if (m_atNewestEnd)
            tellServerRead();
    });
}

void ChatScreenController::tellServerRead()
{
    m_serverReadTimer.stop();
    if (!m_serverUnread || !m_resolvedChatId || !m_deps.markReadOnServer)
        return;
    m_serverUnread = false;
    detached(m_deps.markReadOnServer(*m_resolvedChatId), QStringLiteral("mark read on the server"));
}

ChatScreenController::~ChatScreenController()
{
    dispose();
}

void ChatScreenController::setPhase(Phase phase)
{
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void ChatScreenController::start()
{
    if (m_args.mode == ChatMode::direct && m_args.peerUserId) {
        setPhase(Phase::starting);
        detached(_initDirectChat(), QStringLiteral("direct chat start"));
        return;
    }
    setPhase(Phase::loading);
    loadInfo(m_args.chatId);
}

QCoro::Task<> ChatScreenController::_initDirectChat()
{
    auto alive = guard(this);
    std::optional<Chat> chat;
    try {
        chat = co_await m_deps.startDirectChat(*m_args.peerUserId);
    } catch (...) {
        qCWarning(lcChats) << "Direct chat start failed:" << currentExceptionText();
    }
    if (!alive || m_disposed)
        co_return;
    if (!chat || chat->id() == 0) {
        m_title = m_args.title.value_or(m_args.peerUsername.value_or(QStringLiteral("Direct Message")));
        setPhase(Phase::directEmpty);
        Q_EMIT infoChanged();
        co_return;
    }
    m_directChatId = QString::number(chat->id());
    setPhase(Phase::loading);
    loadInfo(*m_directChatId);
}

void ChatScreenController::loadInfo(const QString& reference)
{
    if (!m_infoBloc) {
        m_infoBloc = m_deps.makeChatInfoBloc();
        m_infoSubscription = m_infoBloc->listen([this](const ChatInfoState& state) {
            if (m_disposed)
                return;
            if (const auto* loaded = std::get_if<ChatInfoLoaded>(&state))
                onInfoLoaded(loaded->chat, loaded->actions);
            else if (const auto* error = std::get_if<ChatInfoError>(&state))
                onInfoError(error->message, error->isNotFound);
        });
    }
    m_infoBloc->add(LoadChatInfoEvent(reference));
}

void ChatScreenController::actionsChanged()
{
    if (m_infoBloc)
        m_infoBloc->add(UpdateActionsEvent(m_actions));
    Q_EMIT infoChanged();
}

void ChatScreenController::onInfoError(const QString& text, bool notFound)
{
    m_errorText = text;
    m_notFound = notFound;
    setPhase(Phase::error);
}

void ChatScreenController::onInfoLoaded(const Chat& chat, const ChatActions& actions)
{
    const QString id = QString::number(chat.id());
    const bool isNew = id != m_lastHandledId;
    m_isDirect = chat.isDirect();
    if (m_isDirect) {
        const auto& peer = chat.peer();
        m_peerId = peer ? std::optional<qint64>(peer->id()) : m_args.peerUserId;
        m_peerUsername = peer && peer->username() ? peer->username() : m_args.peerUsername;
    }
    m_resolvedChatId = id;
    m_chatRef = chat.username() && !chat.username()->isEmpty() ? *chat.username() : m_args.chatId;
    if (m_isDirect) {
        const auto& peer = chat.peer();
        if (peer && peer->name() && !peer->name()->isEmpty())
            m_title = *peer->name();
        else if (peer && peer->username() && !peer->username()->isEmpty())
            m_title = *peer->username();
        else
            m_title = chat.name();
    } else {
        m_title = chat.name();
    }
    m_icon = chat.icon();
    m_chatUsername = chat.username().value_or(QString());
    m_color = chat.color();
    m_background = chat.background();
    m_memberCount = chat.memberCount();
    QList<Message> pinned = chat.pinnedMessages();
    std::stable_sort(pinned.begin(), pinned.end(),
                     [](const Message& a, const Message& b) { return a.sentAt().isAfter(b.sentAt()); });
    // Other pins than shown: the banner starts again at the first.
    if (isNew || !samePins(pinned, m_pinned))
        m_bannerIndex = 0;
    m_pinned = std::move(pinned);
    m_actions = actions;
    Q_EMIT infoChanged();
    if (!isNew)
        return;

    m_lastHandledId = id;
    m_deps.joinChat(id);
    m_deps.markChatRead(id);
    if (m_deps.store)
        detached(restoreDraft(id), QStringLiteral("draft restore"));
    m_bloc = m_deps.makeChatBloc(id, m_isDirect);
    m_blocSubscription = m_bloc->listen([this](const ChatState& state) { onChatState(state); });
    if (m_args.messageId)
        detached(_loadAroundMessage(*m_args.messageId), QStringLiteral("open at message"));
    else
        m_bloc->add(LoadChatMessagesEvent{});
    _setupWebSocketListener();
    setPhase(Phase::loaded);
    Q_EMIT chatBlocReady();
}

QCoro::Task<> ChatScreenController::restoreDraft(QString chatId)
{
    auto alive = guard(this);
    const std::optional<QString> draft = co_await m_deps.store->getDraft(chatId);
    if (!alive || m_disposed || !draft || draft->isEmpty() || !m_text.isEmpty())
        co_return;
    m_text = *draft;
    Q_EMIT draftRestored(*draft);
}

QCoro::Task<> ChatScreenController::reloadAfterModeration(QCoro::Task<std::any> pushed)
{
    auto alive = guard(this);
    const std::any result = co_await std::move(pushed);
    const bool* changed = std::any_cast<bool>(&result);
    if (alive && changed && *changed && m_bloc) {
        m_bannerIndex = 0;
        Q_EMIT pinnedChanged();
        m_bloc->add(LoadChatMessagesEvent{});
    }
}

QCoro::Task<> ChatScreenController::_loadAroundMessage(QString messageId)
{
    if (!m_bloc || !m_resolvedChatId)
        co_return;
    auto alive = guard(this);
    std::shared_ptr<ChatBloc> bloc = m_bloc;
    const QString reference = !m_chatRef.isEmpty() ? m_chatRef : *m_resolvedChatId;
    std::optional<qint64> offset;
    try {
        offset = co_await m_deps.getMessageContext(messageId, reference);
    } catch (...) {
        qCWarning(lcChats) << "Message context failed:" << currentExceptionText();
    }
    if (!alive)
        co_return;
    if (offset)
        bloc->add(LoadMessagesAroundEvent(messageId, std::clamp<qint64>(*offset - 25, 0, std::max<qint64>(*offset, 0))));
    else
        bloc->add(LoadChatMessagesEvent{});
}

void ChatScreenController::_setupWebSocketListener()
{
    if (!m_resolvedChatId || !m_bloc || !m_deps.socketEvents)
        return;
    m_socketSubscription.cancel();
    m_socketSubscription = m_deps.socketEvents->listen([this](const SocketEvent& event) {
        try {
            onSocketEvent(event);
        } catch (const std::exception& e) {
            qCWarning(lcChats).noquote() << "Error processing WebSocket message: " + QString::fromUtf8(e.what());
        }
    });
}

bool banEventConcernsViewer(const Json& data, std::optional<qint64> viewerId)
{
    const std::optional<QString> user = jsonIdText(data, "user_id");
    return !user || (viewerId && *user == QString::number(*viewerId));
}

ChatActions bannedActions(const ChatActions& current, bool permanent, std::optional<QString> reason,
                          std::optional<QString> expires)
{
    ChatActions::Data d;
    d.role = permanent ? QStringLiteral("banned") : QStringLiteral("viewer");
    d.canWrite = false;
    d.canJoin = false;
    d.isBanned = true;
    d.banReason = std::move(reason);
    d.banExpires = std::move(expires);
    d.userId = current.userId();
    return ChatActions(std::move(d));
}

ChatActions unbannedActions(const ChatActions& current)
{
    ChatActions::Data d;
    d.role = QStringLiteral("member");
    d.canWrite = true;
    d.canJoin = false;
    d.isBanned = false;
    d.userId = current.userId();
    return ChatActions(std::move(d));
}

QList<MessageReaction> applyReactionEvent(const Message& message, const QString& userId, const QString& emoji,
                                          const QString& action, const DateTime& now)
{
    return reactionsAfter(message.reactions(), message.id(), userId, emoji, action == QLatin1String("remove"), now);
}

void ChatScreenController::onSocketEvent(const SocketEvent& event)
{
    if (!event.type || !m_resolvedChatId || !m_bloc || m_disposed)
        return;
    const Json& data = event.data;
    if (data.is_object()) {
        if (const auto chat = jsonIdText(data, "chat_id"); chat && *chat != *m_resolvedChatId)
            return;
    }
    const QString& type = *event.type;
    if (type == QLatin1String("new_message")) {
        const Message message = Message::fromJson(data);
        m_bloc->add(NewMessageEvent(message));
        // Read here, yet counted by the server: it is told once things are quiet.
        if (!m_actions.userId() || message.senderId() != *m_actions.userId()) {
            m_serverUnread = true;
            m_serverReadTimer.start();
        }
    } else if (type == QLatin1String("user_banned") || type == QLatin1String("user_unbanned")) {
        // Another member's ban is not the viewer's: only an event naming the viewer (or no one)
        // changes what the viewer may do.
        if (!data.is_object() || !banEventConcernsViewer(data, m_actions.userId()))
            return;
        if (type == QLatin1String("user_banned")) {
            const auto permanent = data.find("is_permanent");
            const bool isPermanent = permanent != data.end() && permanent->is_boolean() && permanent->get<bool>();
            m_actions = bannedActions(m_actions, isPermanent, jsonText(data, "reason"), jsonText(data, "expires_at"));
        } else {
            m_actions = unbannedActions(m_actions);
        }
        actionsChanged();
    } else if (type == QLatin1String("chat_cleared")) {
        m_pinned.clear();
        m_bannerIndex = 0;
        Q_EMIT infoChanged();
    } else if (type == QLatin1String("message_pinned") || type == QLatin1String("update_message")) {
        // Another member's pin or unpin: the banner follows at once, like the bubble's mark.
        const Message message = Message::fromJson(data);
        const bool shown = std::any_of(m_pinned.begin(), m_pinned.end(),
                                       [&](const Message& m) { return m.id() == message.id(); });
        if (message.isPinned() == shown)
            return;
        m_pinned = pinnedAfter({m_pinned, 0}, message, message.isPinned()).messages;
        m_bannerIndex = 0;
        Q_EMIT pinnedChanged();
    } else if (type == QLatin1String("message_reaction")) {
        const auto* loaded = std::get_if<ChatLoaded>(&m_bloc->state());
        if (!loaded || !data.is_object())
            return;
        const std::optional<QString> messageId = jsonIdText(data, "message_id");
        const std::optional<QString> user = jsonIdText(data, "user_id");
        const std::optional<QString> emoji = jsonText(data, "emoji");
        if (!messageId || !user || !emoji)
            return;
        // The sync service writes it to the store; the list shows it at once, also on older pages.
        m_bloc->add(ReactionChangedEvent(*messageId, *user, *emoji,
                                         jsonText(data, "action") == QStringLiteral("remove"), false));
    }
}

void ChatScreenController::onChatState(const ChatState& state)
{
    const auto* loaded = std::get_if<ChatLoaded>(&state);
    if (!loaded)
        return;
    if (loaded->sendError) {
        const QString& text = *loaded->sendError;
        const QString kind = isEmailNotVerifiedError(text)   ? QStringLiteral("email")
                             : isInsufficientFundsError(text) ? QStringLiteral("funds")
                                                              : QStringLiteral("other");
        Q_EMIT sendFailed(kind, text);
    } else if (loaded->targetMessageId) {
        Q_EMIT jumpToMessage(*loaded->targetMessageId);
    } else if (!loaded->isLoadingMore && !loaded->hasNewer) {
        Q_EMIT followNewest();
    }
}

void ChatScreenController::onScroll(qreal offset, qreal distanceToOldest)
{
    if (!m_bloc)
        return;
    const bool atNewest = offset <= 80;
    if (atNewest != m_atNewestEnd) {
        m_atNewestEnd = atNewest;
        if (atNewest && m_resolvedChatId) {
            m_deps.markChatRead(*m_resolvedChatId);
            tellServerRead();
        }
    }
    if (atNewest)
        m_bloc->add(LoadNewerMessagesEvent{});
    // Also when the loaded messages do not fill the list: there is nothing to scroll to.
    if (distanceToOldest <= kLoadOlderWithin)
        m_bloc->add(LoadMoreMessagesEvent{});
}

void ChatScreenController::retry()
{
    m_bannerIndex = 0;
    Q_EMIT pinnedChanged();
    if (m_bloc)
        m_bloc->add(LoadChatMessagesEvent{});
}

void ChatScreenController::onTextEdited(const QString& text)
{
    m_text = text;
    m_draftTimer.start();
}

void ChatScreenController::saveDraftNow()
{
    if (!m_resolvedChatId || !m_deps.store)
        return;
    if (m_text.trimmed().isEmpty())
        detached(m_deps.store->deleteDraft(*m_resolvedChatId), QStringLiteral("delete draft"));
    else
        detached(m_deps.store->saveDraft(*m_resolvedChatId, m_text), QStringLiteral("save draft"));
}

bool ChatScreenController::canSend() const
{
    return m_bloc && m_resolvedChatId && std::holds_alternative<ChatLoaded>(m_bloc->state());
}

bool ChatScreenController::send(const QString& typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty() || !canSend() || !m_actions.userId())
        return false;
    if (m_replyTo) {
        text = buildReplyText(*m_replyTo, text);
        clearReply();
    }
    Message::Data d;
    d.chatId = *m_resolvedChatId;
    d.senderId = *m_actions.userId();
    d.content = text;
    d.type = MessageType::text;
    d.sentAt = DateTime::now();
    m_bloc->add(SendMessageEvent(Message(std::move(d))));
    m_text.clear();
    m_draftTimer.stop();
    Q_EMIT textCleared();
    if (m_deps.store)
        detached(m_deps.store->deleteDraft(*m_resolvedChatId), QStringLiteral("delete draft"));
    return true;
}

void ChatScreenController::setReplyTo(const Message& message)
{
    m_replyTo = message;
    Q_EMIT replyChanged();
}

void ChatScreenController::clearReply()
{
    if (!m_replyTo)
        return;
    m_replyTo.reset();
    Q_EMIT replyChanged();
}

QCoro::Task<> ChatScreenController::joinChatAsMember()
{
    if (m_joining || !m_resolvedChatId || !m_deps.joinAsMember)
        co_return;
    const QString chatId = *m_resolvedChatId;
    QPointer<ChatScreenController> self(this);
    m_joining = true;
    Q_EMIT joiningChanged();
    QString failure;
    try {
        co_await m_deps.joinAsMember(chatId);
    } catch (...) {
        failure = currentFailureText();
    }
    if (!self)
        co_return;
    m_joining = false;
    if (!failure.isNull()) {
        Q_EMIT joiningChanged();
        Q_EMIT joinFailed(failure);
        co_return;
    }
    ChatActions::Data d;
    d.role = QStringLiteral("member");
    d.canWrite = true;
    d.canJoin = false;
    d.userId = m_actions.userId();
    m_actions = ChatActions(std::move(d));
    Q_EMIT joiningChanged();
    actionsChanged();
    if (m_deps.joinChat)
        m_deps.joinChat(chatId);
}

QCoro::Task<bool> ChatScreenController::pinMessage(Message message)
{
    const bool pinned = !message.isPinned();
    QPointer<ChatScreenController> self(this);
    try {
        co_await m_deps.pinMessage(message.id(), pinned);
    } catch (...) {
        qCWarning(lcChats) << "Pin failed:" << currentExceptionText();
        co_return false;
    }
    if (!self)
        co_return true;
    if (m_bloc)
        m_bloc->add(PinMessageEvent(message.id(), pinned));
    // The pins changed: the banner starts again at the first.
    m_pinned = pinnedAfter({m_pinned, 0}, message, pinned).messages;
    m_bannerIndex = 0;
    Q_EMIT pinnedChanged();
    co_return true;
}

void ChatScreenController::openPinned(bool listed)
{
    if (m_pinned.isEmpty())
        return;
    const QString id = m_pinned.at(std::clamp(m_bannerIndex, 0, int(m_pinned.size()) - 1)).id();
    if (listed)
        Q_EMIT scrollToPinned(id);
    else
        detached(_loadAroundMessage(id), QStringLiteral("open pinned"));
}

void ChatScreenController::showNextPin()
{
    if (!m_pinned.isEmpty())
        setBannerIndex((std::clamp(m_bannerIndex, 0, int(m_pinned.size()) - 1) + 1) % int(m_pinned.size()));
}

void ChatScreenController::setBannerIndex(int index)
{
    m_bannerIndex = m_pinned.isEmpty() ? 0 : std::clamp(index, 0, int(m_pinned.size()) - 1);
    Q_EMIT pinnedChanged();
}

QCoro::Task<bool> ChatScreenController::deleteMessage(QString messageId)
{
    QPointer<ChatScreenController> self(this);
    m_deleting.insert(messageId);
    Q_EMIT deletingChanged();
    co_await QCoro::sleepFor(std::chrono::milliseconds(320));
    if (!self || m_disposed)
        co_return false;
    // A copy that never reached the server exists only here: nothing to ask.
    const bool localOnly = messageId.startsWith(QLatin1String("local-"));
    try {
        if (!localOnly)
            co_await m_deps.deleteMessage(messageId);
    } catch (...) {
        if (self) {
            m_deleting.remove(messageId);
            Q_EMIT deletingChanged();
        }
        co_return false;
    }
    if (self && m_bloc)
        m_bloc->add(DeleteMessageEvent(messageId));
    co_return true;
}

QCoro::Task<std::optional<QString>> ChatScreenController::reportMessage(QString messageId, QString reason)
{
    try {
        co_await m_deps.reportMessage(messageId, reason);
    } catch (...) {
        co_return currentFailureText();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatScreenController::toggleReaction(Message message, QString emoji)
{
    if (!m_actions.userId())
        co_return std::nullopt;
    const QString me = QString::number(*m_actions.userId());
    bool had = false;
    std::optional<QString> previous;  // the viewer's other emoji, which an addition replaces
    for (const MessageReaction& r : message.reactions()) {
        if (r.userId() != me)
            continue;
        if (r.emoji() == emoji)
            had = true;
        else if (!previous)
            previous = r.emoji();
    }
    if (!had)
        Q_EMIT reactionBurst(emoji);
    QPointer<ChatScreenController> self(this);
    std::shared_ptr<ChatBloc> bloc = m_bloc;
    const QString id = message.id();
    if (bloc)
        bloc->add(ReactionChangedEvent(id, me, emoji, had, true));
    try {
        if (had)
            co_await m_deps.removeReaction(id, emoji);
        else
            co_await m_deps.addReaction(id, emoji);
    } catch (...) {
        const QString failure = currentFailureText();
        qCInfo(lcChats).noquote() << "Reaction refused, taken back:" << currentExceptionText();
        // Taken back as one change of the viewer's own reaction: others' reactions that arrived
        // meanwhile stay.
        if (self && bloc && !bloc->isClosed()) {
            if (had) {
                bloc->add(ReactionChangedEvent(id, me, emoji, false, true));
            } else {
                bloc->add(ReactionChangedEvent(id, me, emoji, true, true));
                if (previous)
                    bloc->add(ReactionChangedEvent(id, me, *previous, false, true));
            }
        }
        co_return failure;
    }
    co_return std::nullopt;
}

void ChatScreenController::resendMessage(const Message& message)
{
    if (m_bloc)
        m_bloc->add(ResendMessageEvent(message));
}

QCoro::Task<> ChatScreenController::sendFirstDirectMessage(QString typed)
{
    const QString text = typed.trimmed();
    // One send at a time: a double Enter or click would start the chat and send twice.
    if (text.isEmpty() || !m_args.peerUserId || m_sendingFirst)
        co_return;
    auto alive = guard(this);
    m_sendingFirst = true;
    Q_EMIT firstMessageSendingChanged(true);
    std::optional<QString> chatId;
    try {
        const Chat chat = co_await m_deps.startDirectChat(*m_args.peerUserId);
        if (chat.id() == 0)
            throw AppException(QStringLiteral("no chat"));
        co_await m_deps.sendDirectText(chat.id(), text);
        chatId = QString::number(chat.id());
    } catch (...) {
        qCWarning(lcChats) << "First direct message failed:" << currentExceptionText();
    }
    if (!alive)
        co_return;
    m_sendingFirst = false;
    Q_EMIT firstMessageSendingChanged(false);
    if (m_disposed)
        co_return;
    if (!chatId) {
        // The typed text stays in the field for another try.
        Q_EMIT snackBar(AppLocalizations::of(nullptr).firstMessageFailed());
        co_return;
    }
    Q_EMIT textCleared();
    Q_EMIT directChatStarted(*chatId, m_title);
}

QString ChatScreenController::targetChatId() const
{
    if (m_resolvedChatId)
        return *m_resolvedChatId;
    if (m_directChatId)
        return *m_directChatId;
    return m_args.chatId;
}

bool ChatScreenController::canModerate() const
{
    return m_actions.canDeleteMessages() || m_actions.canPinMessages() || m_actions.canBlockUsers() ||
           m_actions.canRemoveUsers() || m_actions.canManageRoles() || m_actions.canManageBanned();
}

void ChatScreenController::openChatInfo()
{
    const QString chat = m_resolvedChatId.value_or(m_args.chatId);
    if (m_deps.navigator->isWide()) {
        RouteState s;
        s.location = s.path = QStringLiteral("/chats/") + encodeRouteValue(chat) + QStringLiteral("/info");
        s.name = QStringLiteral("chat-info");
        s.fullPattern = QStringLiteral("/chats/:chatId/info");
        s.pathParameters.insert(QStringLiteral("chatId"), chat);
        detached(m_deps.navigator->pushOnTop(Pages::chatInfo, s), QStringLiteral("chat info"));
    } else {
        m_deps.navigator->goNamed(QStringLiteral("chat-info"), {{QStringLiteral("chatId"), chat}});
    }
}

void ChatScreenController::openLeaderboard()
{
    const QString chat = targetChatId();
    const QString location = QStringLiteral("/chats/") + encodeRouteValue(chat) + QStringLiteral("/info/leaderboard");
    if (m_deps.navigator->isWide()) {
        RouteState s;
        s.location = s.path = location;
        s.name = QStringLiteral("chat-leaderboard");
        s.fullPattern = QStringLiteral("/chats/:chatId/info/leaderboard");
        s.pathParameters.insert(QStringLiteral("chatId"), chat);
        detached(m_deps.navigator->pushOnTop(Pages::chatLeaderboard, s), QStringLiteral("leaderboard"));
    } else {
        detached(m_deps.navigator->push(location, {}), QStringLiteral("leaderboard"));
    }
}

void ChatScreenController::openModeration(const QString& targetUsername)
{
    const QString chat = targetChatId();
    const QString location = QStringLiteral("/chats/") + encodeRouteValue(chat) + QStringLiteral("/moderation");
    if (m_deps.navigator->isWide()) {
        RouteState s;
        s.location = s.path = location;
        s.name = QStringLiteral("chat-moderation");
        s.fullPattern = QStringLiteral("/chats/:chatId/moderation");
        s.pathParameters.insert(QStringLiteral("chatId"), chat);
        if (targetUsername.isEmpty())
            s.extra = m_actions;
        else
            s.extra = QVariantMap{{QStringLiteral("actions"), QVariant::fromValue(m_actions)},
                                  {QStringLiteral("targetUsername"), targetUsername}};
        detached(reloadAfterModeration(m_deps.navigator->pushOnTop(Pages::chatModeration, s)), QStringLiteral("moderation"));
    } else if (targetUsername.isEmpty()) {
        detached(reloadAfterModeration(m_deps.navigator->push(location, m_actions)), QStringLiteral("moderation"));
    } else {
        const QVariantMap extra{{QStringLiteral("actions"), QVariant::fromValue(m_actions)},
                                {QStringLiteral("targetUsername"), targetUsername}};
        detached(reloadAfterModeration(m_deps.navigator->push(location, extra)), QStringLiteral("moderation"));
    }
}

void ChatScreenController::openProfile(const Message& message)
{
    const auto& sender = message.sender();
    if (!sender || !sender->username() || sender->username()->isEmpty())
        return;
    const QString username = *sender->username();
    QVariantMap extra;
    const auto put = [&extra](const char* key, const std::optional<QString>& value) {
        if (value)
            extra.insert(QString::fromLatin1(key), *value);
    };
    put("name", sender->name());
    put("avatarEmoji", sender->avatarEmoji());
    put("avatarColor", sender->avatarColor());
    put("bio", sender->bio());
    extra.insert(QStringLiteral("userId"), sender->id());
    extra.insert(QStringLiteral("fromChatId"), m_resolvedChatId.value_or(m_args.chatId));
    if (m_args.title)
        extra.insert(QStringLiteral("fromChatName"), *m_args.title);
    if (m_deps.navigator->isWide()) {
        RouteState s = userRouteState(username);
        s.extra = extra;
        detached(m_deps.navigator->pushOnTop(Pages::userProfile, s), QStringLiteral("profile"));
    } else {
        detached(m_deps.navigator->push(QStringLiteral("/users/") + encodeRouteValue(username), extra), QStringLiteral("profile"));
    }
}

void ChatScreenController::openPeerProfile()
{
    if (!m_peerUsername || m_peerUsername->isEmpty()) {
        openChatInfo();
        return;
    }
    QVariantMap extra;
    if (m_peerId)
        extra.insert(QStringLiteral("userId"), *m_peerId);
    extra.insert(QStringLiteral("fromChatId"), m_resolvedChatId.value_or(m_args.chatId));
    if (m_args.title)
        extra.insert(QStringLiteral("fromChatName"), *m_args.title);
    if (m_deps.navigator->isWide()) {
        RouteState s = userRouteState(*m_peerUsername);
        s.extra = extra;
        detached(m_deps.navigator->pushOnTop(Pages::userProfile, s), QStringLiteral("profile"));
    } else {
        detached(m_deps.navigator->push(QStringLiteral("/users/") + encodeRouteValue(*m_peerUsername), {}), QStringLiteral("profile"));
    }
}

void ChatScreenController::openEventMap()
{
    const QString chat = m_resolvedChatId.value_or(m_args.chatId);
    if (m_deps.navigator->isWide()) {
        detached(m_deps.navigator->pushOnTop(Pages::chatMap, chatChildRouteState(chat, QStringLiteral("info/map"),
                                                                      QStringLiteral("chat-map"))),
                 QStringLiteral("chat map"));
    } else {
        detached(m_deps.navigator->push(QStringLiteral("/chats/") + encodeRouteValue(chat) + QStringLiteral("/info/map"), {}),
                 QStringLiteral("chat map"));
    }
}

void ChatScreenController::openPoint(qint64 pointId)
{
    const QString id = QString::number(pointId);
    if (m_deps.navigator->isWide())
        detached(m_deps.navigator->pushOnTop(Pages::pointDetails, pointRouteState(id)), QStringLiteral("point"));
    else
        detached(m_deps.navigator->push(QStringLiteral("/point/") + id, {}), QStringLiteral("point"));
}

QString ChatScreenController::peerDisplayName() const
{
    if (m_peerUsername && !m_peerUsername->isEmpty())
        return *m_peerUsername;
    return m_peerId ? QString::number(*m_peerId) : QString();
}

QCoro::Task<std::optional<QString>> ChatScreenController::blockPeer()
{
    auto alive = guard(this);
    if (!m_peerId || !m_deps.blockUser)
        co_return std::optional<QString>(QStringLiteral("no peer"));
    const qint64 peer = *m_peerId;
    std::optional<QString> failure;
    try {
        co_await m_deps.blockUser(peer);
    } catch (...) {
        failure = currentFailureText();
    }
    if (!alive)
        co_return failure;
    if (!failure) {
        Q_EMIT peerBlocked(peerDisplayName());
        closeChat();
    }
    co_return failure;
}

void ChatScreenController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_socketSubscription.cancel();
    m_infoSubscription.cancel();
    if (m_infoBloc)
        m_infoBloc->close();
    m_blocSubscription.cancel();
    if (m_bloc)
        m_bloc->close();
    if (m_resolvedChatId) {
        if (m_atNewestEnd)
            tellServerRead();
        m_deps.leaveChat(*m_resolvedChatId);
        m_deps.markChatInactive(*m_resolvedChatId);
    }
    m_draftTimer.stop();
    // The last text is kept even when typed within the draft delay.
    saveDraftNow();
}

}  // namespace zelmo
