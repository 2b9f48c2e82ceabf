#pragma once

#include "core/bloc/bloc.h"
#include "data/local/store_generation.h"
#include "domain/entities/message.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zelmo {

class AnalyticsService;
class DmRepository;
class GetChatMessagesUsecase;
class LocalDatabase;
class SendMessageUsecase;

struct ChatEvent {
    virtual ~ChatEvent() = default;
};
// The first load: the stored page at once, then the server's newest page through the store.
struct LoadChatMessagesEvent : ChatEvent {};
// The next older page (near the top of the history).
struct LoadMoreMessagesEvent : ChatEvent {};
// The next newer page while an older window is shown.
struct LoadNewerMessagesEvent : ChatEvent {};
struct SendMessageEvent : ChatEvent {
    explicit SendMessageEvent(Message m) : message(m) {}
    Message message;  // a template: chat, sender, type and content
};
struct ResendMessageEvent : ChatEvent {
    explicit ResendMessageEvent(Message m) : message(m) {}
    Message message;  // the failed copy
};
// A message of the chat arrived on the realtime channel. The list at the newest end takes it from
// the store (the sync service stores live messages); an older window moves one further down.
struct NewMessageEvent : ChatEvent {
    explicit NewMessageEvent(Message m) : message(m) {}
    Message message;  // from the realtime channel
};
struct DeleteMessageEvent : ChatEvent {
    explicit DeleteMessageEvent(QString id) : messageId(std::move(id)) {}
    QString messageId;
};
struct PinMessageEvent : ChatEvent {
    PinMessageEvent(QString id, bool pinned) : messageId(std::move(id)), isPinned(pinned) {}
    QString messageId;
    bool isPinned;
};
struct UpdateMessageReactionsEvent : ChatEvent {
    UpdateMessageReactionsEvent(QString id, QList<MessageReaction> list)
        : messageId(std::move(id)), reactions(std::move(list))
    {
    }
    QString messageId;
    QList<MessageReaction> reactions;
};
// One user's reaction added or removed: applied to the listed message and, when `toStore`, to the
// stored one (a live frame reaches the store through the sync service instead).
struct ReactionChangedEvent : ChatEvent {
    ReactionChangedEvent(QString message, QString user, QString e, bool removed, bool store)
        : messageId(std::move(message)), userId(std::move(user)), emoji(std::move(e)), remove(removed), toStore(store)
    {
    }
    QString messageId;
    QString userId;
    QString emoji;
    bool remove;
    bool toStore;
};
// The reader reached the newest end of the list or left it (the screen's scroll position).
struct ReaderAtNewestEndEvent : ChatEvent {
    explicit ReaderAtNewestEndEvent(bool at) : atNewestEnd(at) {}
    bool atNewestEnd;
};
struct LoadMessagesAroundEvent : ChatEvent {
    LoadMessagesAroundEvent(QString target, qint64 start) : targetMessageId(std::move(target)), offset(start) {}
    QString targetMessageId;
    qint64 offset;  // server offset (from the newest message) where the window starts
};

struct ChatInitial {};
struct ChatLoading {};
struct ChatError {
    QString message;
};

// A loaded window of the conversation, newest first. Server offsets count from the newest
// message: the list covers startOffset .. nextOffset - 1 when it came from pages.
struct ChatLoaded {
    QList<Message> messages;
    QString chatId;
    bool isLoadingMore = false;
    bool hasMore = false;
    qint64 nextOffset = 0;
    qint64 startOffset = 0;
    bool hasNewer = false;
    bool isLoadingNewer = false;
    std::optional<QString> sendError{};
    std::optional<QString> targetMessageId{};
    // The store could not take a write for this state (its disk is full): the sentence the
    // screen shows once. Copies never carry it.
    std::optional<QString> storeNotice{};

    struct Changes {
        std::optional<QList<Message>> messages{};
        std::optional<bool> isLoadingMore{};
        std::optional<bool> hasMore{};
        std::optional<qint64> nextOffset{};
        std::optional<qint64> startOffset{};
        std::optional<bool> hasNewer{};
        std::optional<bool> isLoadingNewer{};
        std::optional<QString> sendError{};
    };
    // Absent values keep theirs, except that the send error is replaced (cleared when absent)
    // and the target marker is always cleared.
    ChatLoaded copyWithPagination(Changes changes) const;
    ChatLoaded copyWithPagination() const { return copyWithPagination(Changes{}); }
    // Whether the window reaches the newest message (store changes then redraw it).
    bool isLive() const { return !hasNewer && startOffset <= 0; }
};

using ChatState = std::variant<ChatInitial, ChatLoading, ChatLoaded, ChatError>;

// The message list of one open chat and everything that changes it: the first load, paging both
// ways, a window around a message, sending with optimistic local copies, resends, realtime
// messages and the local store's changes. Created by the chat screen, one per open chat.
class ChatBloc : public Bloc<ChatEvent, ChatState> {
public:
    static constexpr int kPageSize = 50;
    static constexpr int kMaxPinned = 3;
    // Server messages a live list keeps while the reader is at its newest end: each arrival
    // would otherwise push one more out of the store's page into the kept older pages.
    static constexpr int kLiveWindow = 3 * kPageSize;

    // Sends a direct-chat text and gives the server's copy.
    using DirectSend = std::function<QCoro::Task<Message>(qint64 chatId, QString text, qint64 senderId)>;

    // `analytics` hears of what is sent (none: nothing is reported).
    ChatBloc(QString chatId, std::shared_ptr<GetChatMessagesUsecase> getChatMessagesUsecase,
             std::shared_ptr<SendMessageUsecase> sendMessageUsecase, LocalDatabase& localDatabase,
             std::shared_ptr<DmRepository> dmRepository, bool isDirect, AnalyticsService* analytics = nullptr);
    // Tests pass the direct send.
    ChatBloc(QString chatId, std::shared_ptr<GetChatMessagesUsecase> getChatMessagesUsecase,
             std::shared_ptr<SendMessageUsecase> sendMessageUsecase, LocalDatabase& localDatabase,
             DirectSend directSend, bool isDirect, AnalyticsService* analytics = nullptr);

    const QString& chatId() const { return m_chatId; }
    // Whether the server may hold the send of this local copy: it is on its way, or it ended
    // without an answer. Removing such a copy here does not remove the server's.
    QCoro::Task<bool> mayBeOnServer(QString messageId);

    // The server offset after a stored page: local copies kept in the store are not on the server.
    static qint64 serverOffset(const QList<Message>& stored);

protected:
    void onClose() override;

private:
    friend struct ChatBlocTestAccess;

    // The pieces a text is sent as (messagePieces: the composer's counter counts the same).
    static QStringList splitContent(const QString& content);

    struct DbMessagesUpdatedEvent : ChatEvent {
        explicit DbMessagesUpdatedEvent(QList<Message> list) : messages(std::move(list)) {}
        QList<Message> messages;
    };
    // The older window moves down by the messages that arrived since the last move.
    struct ShiftWindowEvent : ChatEvent {};
    // The server deleted a message or cleared the chat: gone from every listed page.
    struct MessagesRemovedEvent : ChatEvent {
        MessagesRemovedEvent(QString chat, QString message, std::optional<qint64> upTo)
            : chatId(std::move(chat)), messageId(std::move(message)), clearedUpTo(upTo)
        {
        }
        QString chatId;  // empty: a deletion of a message of any chat
        QString messageId;
        std::optional<qint64> clearedUpTo;
    };

    QCoro::Task<> onLoadChatMessages(LoadChatMessagesEvent event);
    QCoro::Task<> onLoadMoreMessages(LoadMoreMessagesEvent event);
    QCoro::Task<> onLoadNewerMessages(LoadNewerMessagesEvent event);
    QCoro::Task<> onSendMessage(SendMessageEvent event);
    QCoro::Task<> onResendMessage(ResendMessageEvent event);
    QCoro::Task<> onNewMessage(NewMessageEvent event);
    QCoro::Task<> onDeleteMessage(DeleteMessageEvent event);
    QCoro::Task<> onPinMessage(PinMessageEvent event);
    QCoro::Task<> onUpdateReactions(UpdateMessageReactionsEvent event);
    QCoro::Task<> onReactionChanged(ReactionChangedEvent event);
    QCoro::Task<> onLoadMessagesAround(LoadMessagesAroundEvent event);
    QCoro::Task<> onReaderAtNewestEnd(ReaderAtNewestEndEvent event);
    QCoro::Task<> onDbMessagesUpdated(DbMessagesUpdatedEvent event);
    QCoro::Task<> onShiftWindow(ShiftWindowEvent event);
    QCoro::Task<> onMessagesRemoved(MessagesRemovedEvent event);

    // Empty when the server has the message, else the failure's text (the copy is marked failed,
    // and so are the `unsent` later pieces of its text).
    // The store's writes go under `generation`, taken when the send began.
    QCoro::Task<std::optional<QString>> trySend(Message local, QList<QString> unsent, StoreGeneration generation);
    // What the server's newest page says of a send whose outcome is unknown, the page stored so
    // its new copies pair by the store's rule.
    struct ServerCheck {
        bool asked = false;           // the page came
        bool holds = false;           // a server copy answers the send
        std::optional<Message> copy;  // that copy, when the page holds it
    };
    QCoro::Task<ServerCheck> checkServerFor(Message local, StoreGeneration generation);
    // A send taken for answered whose server copy turned out to answer another: checked once
    // more, and its failure told when the server does not have it.
    QCoro::Task<> checkAgain(QString localId, StoreGeneration generation);
    // The stored messages of the chat, or the failure's text when the store cannot be read.
    // The clean-up of expired messages is a write of its own: when it fails the read still runs,
    // and a full disk is named in `notice`.
    struct StoreRead {
        QList<Message> messages;
        std::optional<QString> failure;
        std::optional<QString> notice;
    };
    QCoro::Task<StoreRead> readStore(bool dropExpired);
    // The shown state for a stored list.
    QList<Message> withoutDeleted(QList<Message> page) const;
    ChatLoaded loadedFrom(const QList<Message>& stored) const;
    // The shown state for a server page the store could not take, with the stored local copies.
    ChatLoaded withUnstoredPage(const QList<Message>& stored, const QList<Message>& page) const;
    // Store changes come back as DbMessagesUpdatedEvent.
    void watchStore();
    // The server's newest page into the store; a failed fetch leaves the stored messages. A page
    // the full store could not take comes back to be shown as it is, with the notice.
    struct NewestPage {
        std::optional<QList<Message>> unstored;
        std::optional<QString> notice;
    };
    QCoro::Task<NewestPage> storeNewestPage();
    // A stored list merged with what is shown: older pages and copies the store could not take stay.
    ChatLoaded keepingShown(ChatLoaded next);
    // The store's newest page merged into a shown window: the page replaces the newest part, and
    // local copies the store could not take stay, as do older listed messages (older pages) when
    // asked. A local copy the store holds but no longer shows was answered by its server copy.
    QList<Message> mergeStorePage(const QList<Message>& listed, const QList<Message>& stored,
                                  bool keepOlderPages = true) const;
    // Drops the oldest server messages past kLiveWindow; the next older page starts where the
    // kept ones end. Local copies stay (the server's pages never hold them).
    static void boundLiveWindow(ChatLoaded& list);
    // The unsent copies the store holds (none when it cannot be read), and the same added to a
    // list at its newest end.
    QCoro::Task<QList<Message>> storedUnsent();
    static void addUnsent(QList<Message>& messages, const QList<Message>& unsent);
    // How many stored server messages are newer than the newest listed one (none when the store
    // does not hold it).
    QCoro::Task<std::optional<qint64>> storedAbove(QList<Message> listed);
    // A page from the server, or nothing when the request failed.
    QCoro::Task<std::optional<QList<Message>>> fetchPage(qint64 limit, qint64 offset);
    // Emits the loaded state with its messages as edit leaves them, unless edit reports that it
    // changed nothing; without a loaded state edit is not called.
    void editMessages(const std::function<bool(QList<Message>&)>& edit);
    void prependLocal(const Message& message);
    void replaceLocal(const QString& oldId, const Message& message);
    void removeLocal(const QString& id);
    bool isDirectChat() const { return m_isDirect; }
    const ChatLoaded* loaded() const { return std::get_if<ChatLoaded>(&state()); }
    void logEvent(const QString& name) const;

    QString m_chatId;
    std::shared_ptr<GetChatMessagesUsecase> m_getMessages;
    std::shared_ptr<SendMessageUsecase> m_sendMessage;
    LocalDatabase& m_store;
    DirectSend m_directSend;
    bool m_isDirect;
    AnalyticsService* m_analytics;
    Subscription m_storeSubscription;
    // Bumped by every new window (first load, window around a message): a page answer of an
    // earlier window is dropped instead of being mixed into the new one.
    quint64 m_window = 0;
    // Local copies the store could not take (its disk full): the list keeps them itself.
    QSet<QString> m_unstored;
    // When each unanswered send's latest request left (for copies the store could not take).
    QHash<QString, DateTime> m_attemptStarts;
    // The failure of a send a server copy was taken to answer, told if that turns out wrong.
    QHash<QString, QString> m_answeredFailures;
    // Live messages an older window has not moved down for yet.
    qint64 m_unshifted = 0;
    // Whether the reader is at the newest end (nothing older is on screen to keep).
    bool m_readerAtNewestEnd = true;
};

}  // namespace zelmo
