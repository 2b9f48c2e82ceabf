#include "presentation/bloc/chat/chat_bloc.h"

#include "core/analytics/analytics_service.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/errors/state_error.h"
#include "core/utils/text_cut.h"
#include "data/datasources/request_failure.h"
#include "data/local/local_database.h"
#include "data/repositories/dm_repository.h"
#include "domain/usecases/get_chat_messages_usecase.h"
#include "domain/usecases/send_message_usecase.h"
#include "presentation/widgets/failure_text.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace zelmo {

namespace {

bool isPendingLocal(const Message& m)
{
    return m.status() == MessageStatus::sending && m.id().startsWith(QLatin1String("local-"));
}

void sortNewestFirst(QList<Message>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const Message& a, const Message& b) { return a.isNewerThan(b); });
}

QSet<QString> idsOf(const QList<Message>& list)
{
    QSet<QString> ids;
    ids.reserve(list.size());
    for (const Message& m : list)
        ids.insert(m.id());
    return ids;
}

QList<Message> pendingSends(const QList<Message>& list)
{
    QList<Message> pending;
    for (const Message& m : list) {
        if (isPendingLocal(m))
            pending.append(m);
    }
    return pending;
}

}  // namespace

ChatLoaded ChatLoaded::copyWithPagination(Changes c) const
{
    ChatLoaded next;
    next.messages = c.messages ? std::move(*c.messages) : messages;
    next.chatId = chatId;
    next.isLoadingMore = c.isLoadingMore.value_or(isLoadingMore);
    next.hasMore = c.hasMore.value_or(hasMore);
    next.nextOffset = c.nextOffset.value_or(nextOffset);
    next.startOffset = c.startOffset.value_or(startOffset);
    next.hasNewer = c.hasNewer.value_or(hasNewer);
    next.isLoadingNewer = c.isLoadingNewer.value_or(isLoadingNewer);
    next.sendError = std::move(c.sendError);
    next.targetMessageId = std::nullopt;
    return next;
}

ChatBloc::ChatBloc(QString chatId, std::shared_ptr<GetChatMessagesUsecase> getChatMessagesUsecase,
                   std::shared_ptr<SendMessageUsecase> sendMessageUsecase, LocalDatabase& localDatabase,
                   std::shared_ptr<DmRepository> dmRepository, bool isDirect)
    : ChatBloc(std::move(chatId), std::move(getChatMessagesUsecase), std::move(sendMessageUsecase), localDatabase,
               DirectSend([dm = std::move(dmRepository)](qint64 id, QString text, qint64 sender) {
                   return dm->sendText(id, std::move(text), sender);
               }),
               isDirect)
{
}

ChatBloc::ChatBloc(QString chatId, std::shared_ptr<GetChatMessagesUsecase> getChatMessagesUsecase,
                   std::shared_ptr<SendMessageUsecase> sendMessageUsecase, LocalDatabase& localDatabase,
                   DirectSend directSend, bool isDirect)
    : Bloc(ChatInitial{}), m_chatId(std::move(chatId)), m_getMessages(std::move(getChatMessagesUsecase)),
      m_sendMessage(std::move(sendMessageUsecase)), m_store(localDatabase), m_directSend(std::move(directSend)),
      m_isDirect(isDirect)
{
    on<LoadChatMessagesEvent>(&ChatBloc::onLoadChatMessages);
    on<LoadMoreMessagesEvent>(&ChatBloc::onLoadMoreMessages);
    on<LoadNewerMessagesEvent>(&ChatBloc::onLoadNewerMessages);
    on<SendMessageEvent>(&ChatBloc::onSendMessage);
    on<ResendMessageEvent>(&ChatBloc::onResendMessage);
    on<NewMessageEvent>(&ChatBloc::onNewMessage);
    on<DeleteMessageEvent>(&ChatBloc::onDeleteMessage);
    on<PinMessageEvent>(&ChatBloc::onPinMessage);
    on<UpdateMessageReactionsEvent>(&ChatBloc::onUpdateReactions);
    on<ReactionChangedEvent>(&ChatBloc::onReactionChanged);
    on<LoadMessagesAroundEvent>(&ChatBloc::onLoadMessagesAround);
    on<_DbMessagesUpdatedEvent>(&ChatBloc::onDbMessagesUpdated);
}

void ChatBloc::onClose()
{
    m_storeSubscription.cancel();
}

void ChatBloc::logEvent(const QString& name) const
{
    QVariantMap parameters;
    parameters.insert(QStringLiteral("chat_id"), m_chatId);
    detached(AnalyticsService::instance().logEvent(name, parameters), QStringLiteral("analytics ") + name);
}

QStringList ChatBloc::splitContent(const QString& content)
{
    if (content.size() <= kMessageLimit)
        return {content};
    const auto split = [&content](bool atWords) {
        QStringList pieces;
        QString rest = content.trimmed();
        while (!rest.isEmpty()) {
            if (rest.size() <= kMessageLimit) {
                pieces << rest;
                break;
            }
            qsizetype cut = kMessageLimit;
            if (atWords) {
                const qsizetype space = rest.lastIndexOf(QLatin1Char(' '), kMessageLimit);
                if (space > kSplitThreshold)
                    cut = space;
            }
            cut = safeCutPosition(rest, cut);
            pieces << rest.left(cut).trimmed();
            rest = rest.mid(cut).trimmed();
        }
        return pieces;
    };
    QStringList pieces = split(true);
    // Word cuts waste room: when they need more than three pieces, cut at the limit. Nothing is
    // ever dropped: a longer text takes as many pieces as it needs.
    if (pieces.size() > kMaxPieces)
        pieces = split(false);
    return pieces;
}

qint64 ChatBloc::serverOffset(const QList<Message>& stored)
{
    return std::count_if(stored.begin(), stored.end(),
                         [](const Message& m) { return !m.id().startsWith(QLatin1String("local-")); });
}

QList<Message> ChatBloc::mergeStorePage(const QList<Message>& listed, const QList<Message>& stored,
                                        QSet<QString>* answered)
{
    const QSet<QString> storedIds = idsOf(stored);
    const QSet<QString> listedIds = idsOf(listed);
    std::optional<Message> oldestStored;
    for (const Message& m : stored) {
        if (!oldestStored || oldestStored->isNewerThan(m))
            oldestStored = m;
    }
    // The server's copy of a pending send (the realtime echo reached the store first).
    const auto echoed = [&](const Message& local) {
        return std::any_of(stored.begin(), stored.end(), [&](const Message& s) {
            return !listedIds.contains(s.id()) && !s.id().startsWith(QLatin1String("local-")) &&
                   s.senderId() == local.senderId() && s.content() == local.content();
        });
    };
    QList<Message> result = stored;
    bool appended = false;
    for (const Message& m : listed) {
        if (storedIds.contains(m.id()))
            continue;
        if (isPendingLocal(m)) {
            if (!echoed(m)) {
                result.append(m);
                appended = true;
            } else if (answered) {
                answered->insert(m.id());
            }
            continue;
        }
        // Older pages come from the server only; they lie below the store's newest page.
        if (oldestStored && oldestStored->isNewerThan(m)) {
            result.append(m);
            appended = true;
        }
    }
    if (appended)
        sortNewestFirst(result);
    return result;
}

QCoro::Task<> ChatBloc::onLoadChatMessages(LoadChatMessagesEvent)
{
    const quint64 window = ++m_window;
    const StoreRead stored = co_await readStore(true);
    if (window != m_window)
        co_return;
    // An unreadable store shows the error view with its retry instead of a spinner forever.
    if (stored.failure) {
        emit(ChatError{*stored.failure});
        co_return;
    }
    // A full disk is told once per open, with the first state that lists messages.
    std::optional<QString> notice = stored.notice;
    bool noticeShown = false;
    if (!stored.messages.isEmpty()) {
        ChatLoaded first = loadedFrom(stored.messages);
        first.storeNotice = notice;
        noticeShown = notice.has_value();
        emit(std::move(first));
    } else {
        emit(ChatLoading{});
    }
    watchStore();
    logEvent(QStringLiteral("chat_opened"));

    const NewestPage newest = co_await storeNewestPage();
    const StoreRead fresh = co_await readStore(false);
    if (window != m_window)
        co_return;
    if (fresh.failure) {
        emit(ChatError{*fresh.failure});
        co_return;
    }
    ChatLoaded next = newest.unstored ? withUnstoredPage(fresh.messages, *newest.unstored) : loadedFrom(fresh.messages);
    next = keepingShown(std::move(next));
    if (!noticeShown)
        next.storeNotice = notice ? notice : newest.notice;
    emit(std::move(next));
}

QCoro::Task<ChatBloc::StoreRead> ChatBloc::readStore(bool dropExpired)
{
    StoreRead read;
    if (dropExpired) {
        try {
            co_await m_store.cleanupExpiredMessages();
        } catch (...) {
            qCWarning(lcChats).noquote() << "Dropping expired messages failed:" << currentExceptionText();
            if (isStorageFullFailure())
                read.notice = currentFailureText();
        }
    }
    try {
        read.messages = co_await m_store.getMessages(m_chatId);
    } catch (...) {
        read.failure = currentFailureText();
    }
    co_return read;
}

ChatLoaded ChatBloc::withUnstoredPage(const QList<Message>& stored, const QList<Message>& page) const
{
    // The server's page as it is, with the local copies (sends not yet answered, failed ones).
    ChatLoaded loaded = loadedFrom(page);
    const QSet<QString> ids = idsOf(page);
    bool added = false;
    for (const Message& m : stored) {
        if (m.id().startsWith(QLatin1String("local-")) && !ids.contains(m.id())) {
            loaded.messages.append(m);
            added = true;
        }
    }
    if (added)
        sortNewestFirst(loaded.messages);
    return loaded;
}

ChatLoaded ChatBloc::loadedFrom(const QList<Message>& stored) const
{
    ChatLoaded loaded;
    loaded.messages = stored;
    loaded.chatId = m_chatId;
    loaded.hasMore = stored.size() == kPageSize;
    loaded.nextOffset = serverOffset(stored);
    return loaded;
}

void ChatBloc::watchStore()
{
    m_storeSubscription.cancel();
    m_storeSubscription = m_store.messagesStream(m_chatId).listen([this](const QList<Message>& list) {
        if (!isClosed())
            add(_DbMessagesUpdatedEvent(list));
    });
}

QCoro::Task<ChatBloc::NewestPage> ChatBloc::storeNewestPage()
{
    NewestPage result;
    QList<Message> page;
    try {
        page = co_await m_getMessages->execute(m_chatId, kPageSize, 0);
    } catch (...) {
        // The stored messages stay; the next page request or store change tries again.
        qCWarning(lcChats).noquote() << "Loading the first messages failed:" << currentExceptionText();
        co_return result;
    }
    try {
        co_await m_store.insertMessages(page);
    } catch (...) {
        qCWarning(lcChats).noquote() << "Storing the first messages failed:" << currentExceptionText();
        result.unstored = std::move(page);
        if (isStorageFullFailure())
            result.notice = currentFailureText();
    }
    co_return result;
}

ChatLoaded ChatBloc::keepingShown(ChatLoaded next) const
{
    if (const ChatLoaded* now = loaded(); now && now->nextOffset > next.nextOffset) {
        // An older page came in before this answer: it stays, and so does the paging past it.
        next.messages = mergeStorePage(now->messages, next.messages);
        next.hasMore = now->hasMore;
        next.nextOffset = now->nextOffset;
        next.isLoadingMore = now->isLoadingMore;
    } else if (now) {
        // Sends started meanwhile are not in the store until they are answered.
        const QList<Message> pending = pendingSends(now->messages);
        if (!pending.isEmpty())
            next.messages = mergeStorePage(pending, next.messages);
    }
    return next;
}

QCoro::Task<std::optional<QList<Message>>> ChatBloc::fetchPage(qint64 limit, qint64 offset)
{
    try {
        co_return co_await m_getMessages->execute(m_chatId, limit, offset);
    } catch (...) {
        // A failed page only ends the loading; the reader can scroll again.
        qCWarning(lcChats).noquote() << "Loading older messages failed:" << currentExceptionText();
    }
    co_return std::nullopt;
}

QCoro::Task<> ChatBloc::onLoadMoreMessages(LoadMoreMessagesEvent)
{
    const ChatLoaded* s = loaded();
    if (!s || s->isLoadingMore || !s->hasMore)
        co_return;
    const quint64 window = m_window;
    const qint64 offset = s->nextOffset;
    emit(s->copyWithPagination({.isLoadingMore = true}));
    const std::optional<QList<Message>> page = co_await fetchPage(kPageSize, offset);
    const ChatLoaded* now = loaded();
    if (window != m_window || !now)
        co_return;
    if (!page) {
        emit(now->copyWithPagination({.isLoadingMore = false}));
        co_return;
    }
    // Appended to the list as it is now, so messages that arrived meanwhile stay; a message
    // that moved down a page while this one loaded is listed once.
    QList<Message> messages = now->messages;
    QSet<QString> ids = idsOf(messages);
    for (const Message& m : *page) {
        if (!ids.contains(m.id())) {
            ids.insert(m.id());
            messages.append(m);
        }
    }
    emit(now->copyWithPagination({.messages = std::move(messages),
                                  .isLoadingMore = false,
                                  .hasMore = page->size() == kPageSize,
                                  .nextOffset = offset + page->size()}));
}

QCoro::Task<> ChatBloc::onLoadNewerMessages(LoadNewerMessagesEvent)
{
    const ChatLoaded* s = loaded();
    if (!s || s->isLoadingNewer || !s->hasNewer)
        co_return;
    const quint64 window = m_window;
    const qint64 start = s->startOffset;
    const qint64 newStart = std::clamp<qint64>(start - kPageSize, 0, std::max<qint64>(start, 0));
    const qint64 count = start - newStart;
    if (count <= 0) {
        emit(s->copyWithPagination({.startOffset = newStart, .hasNewer = false}));
        co_return;
    }
    emit(s->copyWithPagination({.isLoadingNewer = true}));
    const std::optional<QList<Message>> page = co_await fetchPage(count, newStart);
    const ChatLoaded* now = loaded();
    if (window != m_window || !now)
        co_return;
    if (!page) {
        emit(now->copyWithPagination({.isLoadingNewer = false}));
        co_return;
    }
    const QSet<QString> ids = idsOf(now->messages);
    QList<Message> messages;
    for (const Message& m : *page) {
        if (!ids.contains(m.id()))
            messages.append(m);
    }
    messages.append(now->messages);
    emit(now->copyWithPagination({.messages = std::move(messages),
                                  .startOffset = newStart,
                                  .hasNewer = newStart > 0,
                                  .isLoadingNewer = false}));
}

QCoro::Task<> ChatBloc::onLoadMessagesAround(LoadMessagesAroundEvent event)
{
    const quint64 window = ++m_window;
    emit(ChatLoading{});
    // Store changes are followed here too (they count once the window reaches the newest end).
    if (!m_storeSubscription.isActive()) {
        m_storeSubscription = m_store.messagesStream(m_chatId).listen([this](const QList<Message>& list) {
            if (!isClosed())
                add(_DbMessagesUpdatedEvent(list));
        });
    }
    std::optional<QString> error;
    QList<Message> page;
    try {
        page = co_await m_getMessages->execute(m_chatId, kPageSize, event.offset);
    } catch (...) {
        error = currentFailureText();
    }
    if (window != m_window)
        co_return;
    if (error) {
        emit(ChatError{*error});
        co_return;
    }
    ChatLoaded next;
    next.messages = page;
    next.chatId = m_chatId;
    next.hasMore = page.size() == kPageSize;
    next.nextOffset = event.offset + page.size();
    next.startOffset = event.offset;
    next.hasNewer = event.offset > 0;
    next.targetMessageId = event.targetMessageId;
    emit(std::move(next));
}

QCoro::Task<> ChatBloc::onDbMessagesUpdated(_DbMessagesUpdatedEvent event)
{
    const ChatLoaded* s = loaded();
    if (!s || !s->isLive())
        co_return;
    emit(s->copyWithPagination({.messages = mergeStorePage(s->messages, event.messages, &m_answered)}));
}

QCoro::Task<> ChatBloc::onSendMessage(SendMessageEvent event)
{
    const ChatLoaded* s = loaded();
    if (!s)
        co_return;
    const Message& tpl = event.message;
    std::optional<MessageSender> sender = tpl.sender();
    if (!sender) {
        for (const Message& m : s->messages) {
            if (m.senderId() == tpl.senderId() && m.sender()) {
                sender = m.sender();
                break;
            }
        }
    }
    const QStringList pieces = splitContent(tpl.content());
    std::optional<QString> error;
    std::optional<qint64> previousMs;
    for (const QString& piece : pieces) {
        Message::Data d = tpl.data();
        d.id = QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        d.content = piece;
        d.sentAt = DateTime::now();
        // Pieces keep their order wherever they are sorted by time (the store keeps milliseconds).
        if (previousMs && d.sentAt.millisecondsSinceEpoch() <= *previousMs)
            d.sentAt = DateTime::fromMillisecondsSinceEpoch(*previousMs + 1);
        previousMs = d.sentAt.millisecondsSinceEpoch();
        d.sender = sender;
        d.status = error ? MessageStatus::failed : MessageStatus::sending;
        const Message local(std::move(d));
        if (error) {
            // After a failed piece the rest is not sent (it would arrive out of order) but kept,
            // failed, for a resend.
            try {
                co_await m_store.insertMessage(local);
            } catch (...) {
            }
            prependLocal(local);
            continue;
        }
        prependLocal(local);
        error = co_await trySend(local);
    }
    if (error) {
        if (const ChatLoaded* now = loaded())
            emit(now->copyWithPagination({.sendError = *error}));
    }
    logEvent(QStringLiteral("message_sent"));
}

QCoro::Task<std::optional<QString>> ChatBloc::trySend(Message local)
{
    std::optional<QString> error;
    std::optional<Message> confirmed;
    try {
        Message server;
        if (isDirectChat()) {
            bool ok = false;
            const qint64 id = m_chatId.toLongLong(&ok, 10);
            if (!ok)
                throw StateError(QStringLiteral("DM chats must be addressed by numeric id"));
            server = co_await m_directSend(id, local.content(), local.senderId());
        } else {
            server = co_await m_sendMessage->execute(
                local.copyWith({.id = QString(), .status = MessageStatus::sent}));
        }
        Message::Changes keep{.status = MessageStatus::sent};
        if (!server.sender() && local.sender())
            keep.sender = local.sender();
        confirmed = server.copyWith(keep);
    } catch (...) {
        error = currentFailureText();
    }
    if (confirmed) {
        try {
            co_await m_store.replaceMessage(local.id(), *confirmed);
        } catch (...) {
            // Sent all the same; the list shows the server's copy.
            qCWarning(lcChats).noquote() << "Storing a sent message failed:" << currentExceptionText();
        }
        replaceLocal(local.id(), *confirmed);
        co_return std::nullopt;
    }
    // The server's copy came in while this send waited: the server has it, whatever the answer.
    if (m_answered.remove(local.id()))
        co_return std::nullopt;
    const Message failed = local.copyWith({.status = MessageStatus::failed});
    try {
        co_await m_store.insertMessage(failed);
    } catch (...) {
        qCWarning(lcChats).noquote() << "Storing a failed message failed:" << currentExceptionText();
    }
    replaceLocal(local.id(), failed);
    co_return error;
}

QCoro::Task<> ChatBloc::onResendMessage(ResendMessageEvent event)
{
    if (!loaded())
        co_return;
    // A send that timed out may have been stored all the same: then it is not sent again.
    const quint64 window = m_window;
    if (const std::optional<QList<Message>> newest = co_await fetchPage(kPageSize, 0)) {
        for (const Message& server : *newest) {
            if (!isServerCopyOf(server, event.message))
                continue;
            try {
                co_await m_store.replaceMessage(event.message.id(), server);
            } catch (...) {
            }
            if (window == m_window)
                replaceLocal(event.message.id(), server);
            co_return;
        }
    }
    if (!loaded())
        co_return;
    const Message again = event.message.copyWith({.status = MessageStatus::sending});
    try {
        co_await m_store.insertMessage(again);
    } catch (...) {
        qCWarning(lcChats).noquote() << "Storing a message to resend failed:" << currentExceptionText();
    }
    replaceLocal(again.id(), again);
    if (const std::optional<QString> error = co_await trySend(again)) {
        if (const ChatLoaded* now = loaded())
            emit(now->copyWithPagination({.sendError = *error}));
    }
}

void ChatBloc::prependLocal(const Message& message)
{
    const ChatLoaded* s = loaded();
    if (!s)
        return;
    for (const Message& m : s->messages) {
        if (m.id() == message.id())
            return;
    }
    QList<Message> messages = s->messages;
    messages.prepend(message);
    sortNewestFirst(messages);
    emit(s->copyWithPagination({.messages = std::move(messages)}));
}

void ChatBloc::replaceLocal(const QString& oldId, const Message& message)
{
    const ChatLoaded* s = loaded();
    if (!s)
        return;
    QList<Message> messages;
    messages.reserve(s->messages.size() + 1);
    for (const Message& m : s->messages) {
        if (m.id() != oldId && m.id() != message.id())
            messages.append(m);
    }
    messages.append(message);
    sortNewestFirst(messages);
    emit(s->copyWithPagination({.messages = std::move(messages)}));
}

QCoro::Task<> ChatBloc::onNewMessage(NewMessageEvent event)
{
    const ChatLoaded* s = loaded();
    if (!s)
        co_return;
    const Message& incoming = event.message;
    for (const Message& m : s->messages) {
        if (m.id() == incoming.id())
            co_return;
    }
    detached(m_store.insertMessage(incoming), QStringLiteral("store realtime message"));
    if (s->hasNewer) {
        emit(s->copyWithPagination({.startOffset = s->startOffset + 1}));
        co_return;
    }
    QList<Message> messages;
    messages.reserve(s->messages.size() + 1);
    messages.append(incoming);
    // The realtime copy of one of our own sends takes the place of its pending local copy.
    bool absorbed = false;
    for (const Message& m : s->messages) {
        if (!absorbed && isPendingLocal(m) && m.senderId() == incoming.senderId() && m.content() == incoming.content()) {
            absorbed = true;
            m_answered.insert(m.id());
            continue;
        }
        // A failed copy whose send reached the server after all.
        if (!absorbed && isServerCopyOf(incoming, m)) {
            absorbed = true;
            continue;
        }
        messages.append(m);
    }
    emit(s->copyWithPagination({.messages = std::move(messages)}));
}

QCoro::Task<> ChatBloc::onDeleteMessage(DeleteMessageEvent event)
{
    const ChatLoaded* s = loaded();
    if (!s)
        co_return;
    detached(m_store.deleteMessage(event.messageId), QStringLiteral("store delete message"));
    QList<Message> messages;
    for (const Message& m : s->messages) {
        if (m.id() != event.messageId)
            messages.append(m);
    }
    emit(s->copyWithPagination({.messages = std::move(messages)}));
}

QCoro::Task<> ChatBloc::onPinMessage(PinMessageEvent event)
{
    const ChatLoaded* s = loaded();
    if (!s)
        co_return;
    QList<Message> messages = s->messages;
    for (Message& m : messages) {
        if (m.id() == event.messageId)
            m = m.copyWith({.isPinned = event.isPinned});
    }
    if (event.isPinned) {
        std::optional<Message> oldest;
        int pinned = 0;
        for (const Message& m : messages) {
            if (!m.isPinned())
                continue;
            ++pinned;
            if (!oldest || m.sentAt().isBefore(oldest->sentAt()))
                oldest = m;
        }
        if (pinned > kMaxPinned && oldest) {
            const QString oldestId = oldest->id();
            for (Message& m : messages) {
                if (m.id() == oldestId)
                    m = m.copyWith({.isPinned = false});
            }
        }
    }
    emit(s->copyWithPagination({.messages = std::move(messages)}));
}

QCoro::Task<> ChatBloc::onUpdateReactions(UpdateMessageReactionsEvent event)
{
    const ChatLoaded* s = loaded();
    if (!s)
        co_return;
    QList<Message> messages = s->messages;
    for (Message& m : messages) {
        if (m.id() == event.messageId)
            m = m.copyWith({.reactions = event.reactions});
    }
    emit(s->copyWithPagination({.messages = std::move(messages)}));
}

QCoro::Task<> ChatBloc::onReactionChanged(ReactionChangedEvent event)
{
    const ChatLoaded* s = loaded();
    if (!s)
        co_return;
    QList<Message> messages = s->messages;
    bool changed = false;
    for (Message& m : messages) {
        if (m.id() != event.messageId)
            continue;
        QList<MessageReaction> next =
            reactionsAfter(m.reactions(), m.id(), event.userId, event.emoji, event.remove, DateTime::now());
        if (next != m.reactions()) {
            m = m.copyWith({.reactions = std::move(next)});
            changed = true;
        }
    }
    if (changed)
        emit(s->copyWithPagination({.messages = std::move(messages)}));
    // The store applies the same change to what it holds, so its next publication keeps it.
    if (event.toStore)
        co_await m_store.updateMessageReaction(event.messageId, event.userId, event.emoji, event.remove);
}

}  // namespace zelmo
