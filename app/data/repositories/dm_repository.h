#pragma once

#include "core/json/json.h"
#include "domain/entities/message.h"
#include "domain/repositories/direct_message_repository.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelmo {

class ApiDataSource;
class LocalDatabase;
class SignalServiceSource;

// Direct (one-to-one) chats where they differ from group chats: texts are sent plainly through
// the ordinary message send; received messages arrive end-to-end encrypted, one envelope per
// recipient device, and the one for this device is decrypted, stored and acknowledged.
class DmRepository : public DirectMessageRepository {
public:
    // The signed-in user's id, none when signed out: their own messages (from another of their
    // devices) do not count as unread.
    using SignedInUserId = std::function<std::optional<qint64>()>;

    DmRepository(std::shared_ptr<ApiDataSource> api, LocalDatabase& db, std::shared_ptr<SignalServiceSource> signal,
                 SignedInUserId signedInUserId);

    // The data of a "new_encrypted_message" event. Payloads that are malformed or not for this
    // device are dropped; an envelope that cannot be decrypted or stored is logged (never its
    // content) and left unacknowledged so the server keeps it. Once `stillCurrent` turns false
    // (the user signed out meanwhile) nothing more is stored or acknowledged.
    QCoro::Task<> handleSocketPayload(Json payload, std::function<bool()> stillCurrent = {});

    // Sends the text to the chat, stores the server's message and updates the chat line.
    QCoro::Task<Message> sendText(qint64 chatId, QString text, qint64 senderUserId);
    // As the signed-in user (0 when signed out).
    QCoro::Task<Message> sendText(qint64 chatId, QString text) override;

private:
    // None stays none; integers as they are; other numbers truncated toward zero; anything else
    // through its text as a decimal integer, none when that fails.
    static std::optional<qint64> intOf(const Json& value);
    // The text, or its first 100 UTF-16 units followed by "…".
    static QString previewLine(const QString& text);

    QCoro::Task<> processEnvelope(Json working, std::function<bool()> stillCurrent);

    std::shared_ptr<ApiDataSource> m_api;
    LocalDatabase& m_db;
    std::shared_ptr<SignalServiceSource> m_signalSource;
    SignedInUserId m_signedInUserId;
};

}  // namespace zelmo
