#pragma once

#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "domain/repositories/chat_repository.h"
#include "domain/repositories/message_repository.h"
#include "domain/usecases/get_chat_messages_usecase.h"
#include "domain/usecases/send_message_usecase.h"
#include "unit/store/store_fixture.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelmo::test {

// A message repository whose answers the test gives: each call waits until the test completes
// it (or answers at once through `autoPage`).
class FakeMessageRepository : public MessageRepository {
public:
    struct PageReply {
        QList<Message> messages;
        std::optional<QString> error;
    };
    struct SendReply {
        std::optional<Message> message;
        std::optional<QString> error;
    };
    struct PageCall {
        QString chat;
        qint64 limit = 0;
        qint64 offset = 0;
        std::shared_ptr<Completer<PageReply>> reply = std::make_shared<Completer<PageReply>>();
    };
    struct SendCall {
        Message message;
        std::shared_ptr<Completer<SendReply>> reply = std::make_shared<Completer<SendReply>>();
    };

    std::vector<PageCall> pageCalls;
    std::vector<SendCall> sendCalls;
    // When set, pages are answered at once with what it gives.
    std::function<QList<Message>(qint64 limit, qint64 offset)> autoPage;

    // Fails every call still waiting for its answer, and every call made after it at once (a send
    // that fails asks for the newest page), so no task is left suspended when a test ends.
    void endPending()
    {
        m_ended = true;
        for (PageCall& c : pageCalls)
            c.reply->complete({{}, QStringLiteral("the test ended")});
        for (SendCall& c : sendCalls)
            c.reply->complete({std::nullopt, QStringLiteral("the test ended")});
    }

    QCoro::Task<QList<Message>> getMessagesForChat(QString chatRef, qint64 limit, qint64 offset) override
    {
        if (m_ended)
            throw AppException(QStringLiteral("the test ended"));
        if (autoPage)
            co_return autoPage(limit, offset);
        pageCalls.push_back({chatRef, limit, offset});
        auto reply = pageCalls.back().reply;
        PageReply r = co_await reply->future();
        if (r.error)
            throw AppException(*r.error);
        co_return r.messages;
    }

    QCoro::Task<Message> sendMessage(Message message) override
    {
        if (m_ended)
            throw AppException(QStringLiteral("the test ended"));
        sendCalls.push_back({message});
        auto reply = sendCalls.back().reply;
        SendReply r = co_await reply->future();
        if (r.error)
            throw AppException(*r.error);
        co_return *r.message;
    }

private:
    bool m_ended = false;
};

// A chat repository that answers chat look-ups (by id and by username) through one function;
// the territory and membership calls are not used by the chat screen's information.
class LookupChatRepository : public ChatRepository {
public:
    explicit LookupChatRepository(std::function<QCoro::Task<ChatWithActions>(QString reference)> lookup)
        : m_lookup(std::move(lookup))
    {
    }
    QCoro::Task<QList<Chat>> getUserChats() override { co_return QList<Chat>{}; }
    QCoro::Task<ChatWithActions> getChatById(QString chatRef) override { return m_lookup(chatRef); }
    QCoro::Task<ChatWithActions> getChatByUsername(QString username) override { return m_lookup(username); }
    QCoro::Task<Chat> createChat(QString, QString, QString, double, double) override { throw unused(); }
    QCoro::Task<> joinChatAsMember(QString) override { throw unused(); }
    QCoro::Task<TerritoryData> getTerritoryData(QString) override { throw unused(); }
    QCoro::Task<> addSquare(QString, double, double) override { throw unused(); }
    QCoro::Task<> attackSquare(QString, QString) override { throw unused(); }
    QCoro::Task<> upgradeSquare(QString, QString) override { throw unused(); }

private:
    static AppException unused() { return AppException(QStringLiteral("not used here")); }
    std::function<QCoro::Task<ChatWithActions>(QString reference)> m_lookup;
};

// `count` messages of a chat, newest first, sent one minute apart ending at `newestMs`;
// ids "<prefix><n>" with n counting down from the newest.
inline QList<Message> messageRun(const QString& chatId, int count, qint64 newestMs, const QString& prefix,
                                 int firstNumber = 0)
{
    QList<Message> list;
    for (int i = 0; i < count; ++i)
        list << makeMessage(prefix + QString::number(firstNumber + i), chatId, newestMs - qint64(i) * 60'000,
                            QStringLiteral("text %1").arg(firstNumber + i));
    return list;
}

}  // namespace zelmo::test
