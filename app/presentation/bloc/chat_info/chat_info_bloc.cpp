#include "presentation/bloc/chat_info/chat_info_bloc.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "data/datasources/request_failure.h"
#include "data/local/chat_store.h"
#include "domain/usecases/get_chat_by_username_usecase.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "presentation/failure_text.h"

namespace zelmo {

std::optional<qint64> parseChatInteger(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    if (i == t.size())
        return std::nullopt;
    for (int j = i; j < t.size(); ++j) {
        if (t[j] < QLatin1Char('0') || t[j] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

ChatInfoError chatInfoErrorFromCurrentException()
{
    try {
        throw;
    } catch (const RequestFailure& failure) {
        return ChatInfoError{failureText(failure), failure.statusCode() == 404};
    } catch (...) {
        return ChatInfoError{currentFailureText(), false};
    }
}

ChatInfoBloc::ChatInfoBloc(std::shared_ptr<GetChatInfoUsecase> byId,
                           std::shared_ptr<GetChatByUsernameUsecase> byUsername, ChatStore& store)
    : Bloc(ChatInfoInitial{}), m_byId(std::move(byId)), m_byUsername(std::move(byUsername)), m_store(store)
{
    on<LoadChatInfoEvent>(&ChatInfoBloc::onLoadChatInfo);
    on<ChatInfoLiveUpdated>(&ChatInfoBloc::onLiveUpdated);
    on<UpdateActionsEvent>(&ChatInfoBloc::onUpdateActions);
    on<RefreshChatInfoEvent>(&ChatInfoBloc::onRefresh);
}

void ChatInfoBloc::onClose()
{
    m_chatSubscription.cancel();
}

QCoro::Task<> ChatInfoBloc::onLoadChatInfo(LoadChatInfoEvent event)
{
    const quint64 generation = ++m_loadGeneration;
    emit(ChatInfoLoading{});
    // Keep the use cases alive across the await even if the bloc is dropped meanwhile.
    auto byId = m_byId;
    auto byUsername = m_byUsername;
    std::optional<ChatWithActions> found;
    std::optional<ChatInfoError> failure;
    StoreGeneration asked;
    // A newer copy of the chat stored while the answer was on its way would be missed (the page
    // listens to the store only from its answer on): the chat is asked for once more.
    for (int ask = 0; ask < 2; ++ask) {
        const quint64 askedAt = m_store.changeMark();
        asked = m_store.generation();
        asked.askedAt = askedAt;
        try {
            if (parseChatInteger(event.chatIdOrUsername))
                found = co_await byId->execute(event.chatIdOrUsername);
            else
                found = co_await byUsername->execute(event.chatIdOrUsername);
        } catch (...) {
            failure = chatInfoErrorFromCurrentException();
        }
        // A newer load started while this one waited: only the newest one speaks.
        if (generation != m_loadGeneration || isClosed())
            co_return;
        if (failure || !m_store.newerChatSince(found->chat, askedAt))
            break;
    }
    if (failure) {
        emit(*failure);
        co_return;
    }
    const QString storeKey = QString::number(found->chat.id());
    co_await keepInStore(found->chat, asked);
    if (generation != m_loadGeneration || isClosed())
        co_return;
    emit(ChatInfoLoaded{found->chat, found->actions});
    // Move the subscription with no suspension in between, so overlapping loads never leave two.
    m_chatSubscription.cancel();
    m_chatSubscription = m_store.chatInfoStream(storeKey).listen([this](const Chat& chat) {
        if (!isClosed())
            add(ChatInfoLiveUpdated(chat));
    });
}

QCoro::Task<> ChatInfoBloc::onLiveUpdated(ChatInfoLiveUpdated event)
{
    // The store's echo of the copy shown changes nothing.
    if (const ChatInfoLoaded* current = loaded(); current && !(current->chat == event.chat))
        emit(ChatInfoLoaded{event.chat, current->actions});
    co_return;
}

// The chat's row takes the details read, so the list shows what the open chat shows (a peer's new
// name). A chat the store does not list (one looked at, not joined) stays out of it, and the row
// keeps its unread count: the open chat reads what arrives before the server counts it read.
QCoro::Task<> ChatInfoBloc::keepInStore(Chat chat, StoreGeneration asked)
{
    try {
        const std::optional<Chat> stored = co_await m_store.getChatById(chat.id());
        if (!stored)
            co_return;
        Chat::Data read = chat.data();
        read.unreadCount = stored->unreadCount();
        co_await m_store.upsertChat(Chat(std::move(read)), asked.askedAt, asked);
    } catch (...) {
        qCWarning(lcChats).noquote() << "Storing the chat's details failed:" << currentExceptionText();
    }
}

QCoro::Task<> ChatInfoBloc::onUpdateActions(UpdateActionsEvent event)
{
    if (const ChatInfoLoaded* current = loaded())
        emit(ChatInfoLoaded{current->chat, event.actions});
    co_return;
}

QCoro::Task<> ChatInfoBloc::onRefresh(RefreshChatInfoEvent)
{
    const ChatInfoLoaded* current = loaded();
    if (!current)
        co_return;
    const quint64 generation = m_loadGeneration;
    const quint64 refresh = ++m_refreshGeneration;
    auto byId = m_byId;
    std::optional<ChatWithActions> found;
    StoreGeneration asked = m_store.generation();
    asked.askedAt = m_store.changeMark();
    try {
        found = co_await byId->execute(QString::number(current->chat.id()));
    } catch (...) {
        qCWarning(lcChats).noquote() << "Asking for the chat's details again failed:" << currentExceptionText();
    }
    // A load started meanwhile speaks for itself.
    if (!found || generation != m_loadGeneration || refresh != m_refreshGeneration || isClosed() || !loaded())
        co_return;
    co_await keepInStore(found->chat, asked);
    if (generation != m_loadGeneration || refresh != m_refreshGeneration || isClosed() || !loaded())
        co_return;
    emit(ChatInfoLoaded{found->chat, found->actions});
}

}  // namespace zelmo
