#include "presentation/bloc/chat/chat_bloc.h"

#include "core/analytics/analytics_service.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "data/local/message_store.h"
#include "data/repositories/dm_repository.h"
#include "domain/usecases/get_chat_messages_usecase.h"
#include "presentation/bloc/chat/chat_message_ids.h"
#include "presentation/failure_text.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace zelmo {

namespace {

// Pins or unpins the messages with that id.
void setPinned(QList<Message>& messages, const QString& id, bool pinned)
{
    for (Message& m : messages) {
        if (m.id() == id)
            m = m.copyWith({.isPinned = pinned});
    }
}

void sortNewestFirst(QList<Message>& list)
{
    std::stable_sort(list.begin(), list.end(), listsBefore);
}

// Whether the shown list goes on where the store's newest page ends. When more arrived at once
// than the page holds, it does not: keeping the listed messages would show a gap.
bool joinsStorePage(const QList<Message>& listed, const QList<Message>& stored, int pageSize)
{
    if (stored.size() < pageSize)
        return true;  // the store holds all it has of the chat
    const QSet<QString> storedIds = idsOf(stored);
    bool anyServerCopy = false;
    for (const Message& m : listed) {
        if (isLocalId(m.id()))
            continue;
        if (storedIds.contains(m.id()))
            return true;
        anyServerCopy = true;
    }
    return !anyServerCopy;
}

}  // namespace

ChatLoaded ChatLoaded::copyWithPagination(Changes c) const
{
    ChatLoaded next;
    if (c.messages)
        next.messages = std::move(*c.messages);
    else
        next.messages = messages;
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
                   std::shared_ptr<SendMessageUsecase> sendMessageUsecase, MessageStore& localDatabase,
                   std::shared_ptr<DmRepository> dmRepository, bool isDirect, AnalyticsService* analytics)
    : ChatBloc(std::move(chatId), std::move(getChatMessagesUsecase), std::move(sendMessageUsecase), localDatabase,
               DirectSend([dm = std::move(dmRepository)](qint64 id, QString text, qint64 sender) {
                   return dm->sendText(id, std::move(text), sender);
               }),
               isDirect, analytics)
{
}

ChatBloc::ChatBloc(QString chatId, std::shared_ptr<GetChatMessagesUsecase> getChatMessagesUsecase,
                   std::shared_ptr<SendMessageUsecase> sendMessageUsecase, MessageStore& localDatabase,
                   DirectSend directSend, bool isDirect, AnalyticsService* analytics)
    : Bloc(ChatInitial{}), m_chatId(std::move(chatId)), m_getMessages(std::move(getChatMessagesUsecase)),
      m_sendMessage(std::move(sendMessageUsecase)), m_store(localDatabase), m_directSend(std::move(directSend)),
      m_isDirect(isDirect), m_analytics(analytics)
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
    on<ReaderAtNewestEndEvent>(&ChatBloc::onReaderAtNewestEnd);
    on<DbMessagesUpdatedEvent>(&ChatBloc::onDbMessagesUpdated);
    on<ShiftWindowEvent>(&ChatBloc::onShiftWindow);
    on<MessagesRemovedEvent>(&ChatBloc::onMessagesRemoved);
    // Removals reach every page listed here, also those the store never held.
    keep(m_store.removedMessagesStream().listen([this](const MessageRemoval& removal) {
        if (!isClosed() && (removal.chatId.isEmpty() || removal.chatId == m_chatId))
            add(MessagesRemovedEvent(removal.chatId, removal.messageId, removal.clearedUpTo));
    }));
}

void ChatBloc::onClose()
{
    m_storeSubscription.cancel();
}

void ChatBloc::logEvent(const QString& name) const
{
    if (!m_analytics)
        return;
    QVariantMap parameters;
    parameters.insert(QStringLiteral("chat_id"), m_chatId);
    detached(m_analytics->logEvent(name, parameters), QStringLiteral("analytics ") + name);
}

qint64 ChatBloc::serverOffset(const QList<Message>& stored)
{
    return std::count_if(stored.begin(), stored.end(), [](const Message& m) { return !isLocalId(m.id()); });
}

QList<Message> ChatBloc::mergeStorePage(const QList<Message>& listed, const QList<Message>& stored,
                                        bool keepOlderPages) const
{
    const QSet<QString> storedIds = idsOf(stored);
    // Unsent copies are listed whatever their time: the page's time span is that of the rest.
    std::optional<Message> oldestStored;
    for (const Message& m : stored) {
        if (!isUnsent(m) && (!oldestStored || oldestStored->isNewerThan(m)))
            oldestStored = m;
    }
    QList<Message> result = stored;
    bool appended = false;
    for (const Message& m : listed) {
        if (storedIds.contains(m.id()))
            continue;
        // The store holds every local copy it could take: one it no longer shows was answered
        // by its server copy. A copy the store could not take stays as the list has it.
        const bool unstored = isLocalId(m.id()) && m_unstored.contains(m.id());
        // Older pages come from the server only; they lie below the store's newest page. A local
        // copy is never one of them, however old its time (a send made on a clock set back).
        if (unstored || (keepOlderPages && !isLocalId(m.id()) && oldestStored && oldestStored->isNewerThan(m))) {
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
    try {
        co_await m_store.failInterruptedSends(m_chatId);
    } catch (...) {
        // They stay shown as sending; the list still loads.
        qCWarning(lcChats).noquote() << "Interrupted sends could not be marked failed:" << currentExceptionText();
    }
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
        read.messages = co_await m_store.getNewestPage(m_chatId, kPageSize);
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
        if (isLocalId(m.id()) && !ids.contains(m.id())) {
            loaded.messages.append(m);
            added = true;
        }
    }
    if (added)
        sortNewestFirst(loaded.messages);
    return loaded;
}

QList<Message> ChatBloc::withoutDeleted(QList<Message> page) const
{
    // A page answered before a deletion or a clearing reached the store still holds the message.
    page.removeIf([this](const Message& m) { return m_store.wasDeleted(m.id()) || m_store.wasCleared(m); });
    return page;
}

ChatLoaded ChatBloc::loadedFrom(const QList<Message>& stored) const
{
    ChatLoaded loaded;
    loaded.messages = stored;
    loaded.chatId = m_chatId;
    // The store's page may hold unsent copies besides its kPageSize messages.
    loaded.hasMore = stored.size() >= kPageSize;
    loaded.nextOffset = serverOffset(stored);
    return loaded;
}

void ChatBloc::watchStore()
{
    m_storeSubscription.cancel();
    m_storeSubscription = m_store.messagesStream(m_chatId).listen([this](const QList<Message>& list) {
        if (!isClosed())
            add(DbMessagesUpdatedEvent(list));
    });
}

QCoro::Task<ChatBloc::NewestPage> ChatBloc::storeNewestPage()
{
    NewestPage result;
    QList<Message> page;
    const StoreGeneration generation = m_store.generation();
    try {
        page = co_await m_getMessages->execute(m_chatId, kPageSize, 0);
    } catch (...) {
        // The stored messages stay; the next page request or store change tries again.
        qCWarning(lcChats).noquote() << "Loading the first messages failed:" << currentExceptionText();
        co_return result;
    }
    try {
        co_await m_store.insertMessages(page, generation);
    } catch (...) {
        qCWarning(lcChats).noquote() << "Storing the first messages failed:" << currentExceptionText();
        result.unstored = withoutDeleted(std::move(page));
        if (isStorageFullFailure())
            result.notice = currentFailureText();
    }
    co_return result;
}

ChatLoaded ChatBloc::keepingShown(ChatLoaded next)
{
    if (const ChatLoaded* now = loaded(); now && now->nextOffset > next.nextOffset) {
        // An older page came in before this answer: it stays, and so does the paging past it.
        next.messages = mergeStorePage(now->messages, next.messages);
        next.hasMore = now->hasMore;
        next.nextOffset = now->nextOffset;
        next.isLoadingMore = now->isLoadingMore;
    } else if (now) {
        // Sends started meanwhile are not in the store until they are answered.
        next.messages = mergeStorePage(now->messages, next.messages, false);
    }
    return next;
}

QCoro::Task<std::optional<QList<Message>>> ChatBloc::fetchPage(qint64 limit, qint64 offset)
{
    try {
        QList<Message> page = co_await m_getMessages->execute(m_chatId, limit, offset);
        co_return withoutDeleted(std::move(page));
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
    if (newStart == 0) {
        // At the newest end again: the unsent copies are listed there, as on the store's page.
        const QList<Message> unsent = co_await storedUnsent();
        now = loaded();
        if (window != m_window || !now)
            co_return;
        addUnsent(messages, unsent);
    }
    emit(now->copyWithPagination(
        {.messages = std::move(messages), .startOffset = newStart, .hasNewer = newStart > 0, .isLoadingNewer = false}));
}

QCoro::Task<> ChatBloc::onLoadMessagesAround(LoadMessagesAroundEvent event)
{
    const quint64 window = ++m_window;
    emit(ChatLoading{});
    // Store changes are followed here too (they count once the window reaches the newest end).
    if (!m_storeSubscription.isActive()) {
        m_storeSubscription = m_store.messagesStream(m_chatId).listen([this](const QList<Message>& list) {
            if (!isClosed())
                add(DbMessagesUpdatedEvent(list));
        });
    }
    std::optional<QString> error;
    QList<Message> page;
    try {
        page = co_await m_getMessages->execute(m_chatId, kPageSize, event.offset);
        page = withoutDeleted(std::move(page));
    } catch (...) {
        error = currentFailureText();
    }
    if (window != m_window)
        co_return;
    if (error) {
        emit(ChatError{*error});
        co_return;
    }
    if (event.offset <= 0) {
        // The window reaches the newest end, where the unsent copies are listed.
        const QList<Message> unsent = co_await storedUnsent();
        if (window != m_window)
            co_return;
        addUnsent(page, unsent);
    }
    ChatLoaded next;
    next.messages = page;
    next.chatId = m_chatId;
    next.hasMore = serverOffset(page) == kPageSize;
    next.nextOffset = event.offset + serverOffset(page);
    next.startOffset = event.offset;
    next.hasNewer = event.offset > 0;
    next.targetMessageId = event.targetMessageId;
    emit(std::move(next));
}

QCoro::Task<> ChatBloc::onDbMessagesUpdated(DbMessagesUpdatedEvent event)
{
    const ChatLoaded* s = loaded();
    if (!s)
        co_return;
    // A window already away from the newest end counts again what the store holds above it: a
    // catch-up stored in more than one write is published more than once. The count only grows:
    // realtime arrivals move it too, and a message counted twice is listed once by its id, where
    // one not counted would be skipped by the newer pages.
    if (!s->isLive()) {
        if (m_readerAtNewestEnd || !s->hasNewer)
            co_return;
        const quint64 window = m_window;
        const std::optional<qint64> above = co_await storedAbove(s->messages);
        const ChatLoaded* now = loaded();
        if (above && window == m_window && now && now->hasNewer && !now->isLoadingNewer && *above > now->startOffset)
            emit(now->copyWithPagination({.startOffset = *above}));
        co_return;
    }
    if (joinsStorePage(s->messages, event.messages, kPageSize)) {
        ChatLoaded next = s->copyWithPagination({.messages = mergeStorePage(s->messages, event.messages)});
        // An older page on its way was asked for at the list's old end: it joins that end only.
        if (m_readerAtNewestEnd && !next.isLoadingMore)
            boundLiveWindow(next);
        emit(std::move(next));
        co_return;
    }
    // Away from the newest end the reader's window stays: what came waits above it, reached
    // through newer pages as after opening at a message.
    if (!m_readerAtNewestEnd) {
        const quint64 window = m_window;
        const std::optional<qint64> above = co_await storedAbove(s->messages);
        const ChatLoaded* now = loaded();
        if (window != m_window || !now || !now->isLive())
            co_return;
        if (above) {
            emit(now->copyWithPagination({.startOffset = *above, .hasNewer = *above > 0}));
            co_return;
        }
        s = now;
    }
    // The list starts again from the store's page; answers of older pages asked for the old
    // list are dropped.
    ++m_window;
    ChatLoaded next = loadedFrom(event.messages);
    next.messages = mergeStorePage(s->messages, event.messages, false);
    emit(std::move(next));
}

QCoro::Task<QList<Message>> ChatBloc::storedUnsent()
{
    QList<Message> unsent;
    try {
        unsent = co_await m_store.getNewestPage(m_chatId, 0);
    } catch (...) {
        qCWarning(lcChats).noquote() << "Reading unsent messages failed:" << currentExceptionText();
    }
    unsent.removeIf([](const Message& m) { return !isUnsent(m); });
    co_return unsent;
}

void ChatBloc::addUnsent(QList<Message>& messages, const QList<Message>& unsent)
{
    const QSet<QString> listed = idsOf(messages);
    bool added = false;
    for (const Message& m : unsent) {
        if (!listed.contains(m.id())) {
            messages.append(m);
            added = true;
        }
    }
    if (added)
        sortNewestFirst(messages);
}

QCoro::Task<std::optional<qint64>> ChatBloc::storedAbove(QList<Message> listed)
{
    const auto newest =
        std::find_if(listed.cbegin(), listed.cend(), [](const Message& m) { return !isLocalId(m.id()); });
    if (newest == listed.cend())
        co_return std::nullopt;
    const QList<Message> stored =
        co_await m_store.getMessages(m_chatId, MessageStore::kKeptPerChat + MessageStore::kTrimEvery, 0);
    qint64 above = 0;
    for (const Message& m : stored) {
        if (m.id() == newest->id())
            co_return above;
        if (!isLocalId(m.id()))
            ++above;
    }
    co_return std::nullopt;
}

void ChatBloc::boundLiveWindow(ChatLoaded& list)
{
    qint64 server = 0;
    const qsizetype before = list.messages.size();
    list.messages.removeIf([&server](const Message& m) { return !isLocalId(m.id()) && ++server > kLiveWindow; });
    if (list.messages.size() == before)
        return;
    // The kept server messages are the newest ones, one after another: the next page starts after them.
    list.nextOffset = kLiveWindow;
    list.hasMore = true;
}

QCoro::Task<> ChatBloc::onReaderAtNewestEnd(ReaderAtNewestEndEvent event)
{
    m_readerAtNewestEnd = event.atNewestEnd;
    co_return;
}

QCoro::Task<> ChatBloc::onShiftWindow(ShiftWindowEvent)
{
    const qint64 arrived = std::exchange(m_unshifted, 0);
    const ChatLoaded* s = loaded();
    if (s && s->hasNewer && arrived > 0)
        emit(s->copyWithPagination({.startOffset = s->startOffset + arrived}));
    co_return;
}

QCoro::Task<> ChatBloc::onMessagesRemoved(MessagesRemovedEvent event)
{
    editMessages([&event](QList<Message>& messages) {
        const qsizetype before = messages.size();
        messages.removeIf([&](const Message& m) {
            if (!event.clearedUpTo)
                return m.id() == event.messageId;
            // A send still on its way is stamped after the clearing; every other copy went with it.
            const bool pending = isLocalId(m.id()) && m.status() == MessageStatus::sending;
            return !pending && (isLocalId(m.id()) || m.sentAt().millisecondsSinceEpoch() <= *event.clearedUpTo);
        });
        return messages.size() != before;
    });
    co_return;
}

void ChatBloc::editMessages(const std::function<bool(QList<Message>&)>& edit)
{
    const ChatLoaded* s = loaded();
    if (!s)
        return;
    QList<Message> messages = s->messages;
    if (edit(messages))
        emit(s->copyWithPagination({.messages = std::move(messages)}));
}

void ChatBloc::prependLocal(const Message& message)
{
    editMessages([&message](QList<Message>& messages) {
        for (const Message& m : messages) {
            if (m.id() == message.id())
                return false;
        }
        messages.prepend(message);
        sortNewestFirst(messages);
        return true;
    });
}

void ChatBloc::removeLocal(const QString& id)
{
    editMessages([&id](QList<Message>& messages) {
        return messages.removeIf([&](const Message& m) { return m.id() == id; }) > 0;
    });
}

void ChatBloc::replaceLocal(const QString& oldId, const Message& message)
{
    editMessages([&oldId, &message](QList<Message>& messages) {
        messages.removeIf([&](const Message& m) { return m.id() == oldId || m.id() == message.id(); });
        messages.append(message);
        sortNewestFirst(messages);
        return true;
    });
}

QCoro::Task<> ChatBloc::onNewMessage(NewMessageEvent event)
{
    // At the newest end the message comes through the store, where the sync service folds live
    // messages in batches: nothing is done per message here.
    const ChatLoaded* s = loaded();
    if (!s || !s->hasNewer)
        co_return;
    for (const Message& m : s->messages) {
        if (m.id() == event.message.id())
            co_return;
    }
    // A flood moves the window once per turn, not once per message.
    if (m_unshifted++ == 0)
        add(ShiftWindowEvent{});
}

QCoro::Task<> ChatBloc::onDeleteMessage(DeleteMessageEvent event)
{
    if (!loaded())
        co_return;
    detached(m_store.deleteMessage(event.messageId, m_store.generation()), QStringLiteral("store delete message"));
    editMessages([&event](QList<Message>& messages) {
        messages.removeIf([&](const Message& m) { return m.id() == event.messageId; });
        return true;
    });
}

QCoro::Task<> ChatBloc::onPinMessage(PinMessageEvent event)
{
    editMessages([&event](QList<Message>& messages) {
        setPinned(messages, event.messageId, event.isPinned);
        if (!event.isPinned)
            return true;
        std::optional<Message> oldest;
        int pinned = 0;
        for (const Message& m : messages) {
            if (!m.isPinned())
                continue;
            ++pinned;
            if (!oldest || m.sentAt().isBefore(oldest->sentAt()))
                oldest = m;
        }
        if (pinned > kMaxPinned && oldest)
            setPinned(messages, oldest->id(), false);
        return true;
    });
    co_return;
}

QCoro::Task<> ChatBloc::onUpdateReactions(UpdateMessageReactionsEvent event)
{
    editMessages([&event](QList<Message>& messages) {
        for (Message& m : messages) {
            if (m.id() == event.messageId)
                m = m.copyWith({.reactions = event.reactions});
        }
        return true;
    });
    co_return;
}

QCoro::Task<> ChatBloc::onReactionChanged(ReactionChangedEvent event)
{
    editMessages([&event](QList<Message>& messages) {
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
        return changed;
    });
    // The store applies the same change to what it holds, so its next publication keeps it.
    if (event.toStore)
        co_await m_store.updateMessageReaction(event.messageId, event.userId, event.emoji, event.remove,
                                               m_store.generation());
}

}  // namespace zelmo
