/*
 * Receives encrypted direct messages and sends outgoing ones, keeping the local store in step. A
 * socket payload is searched for the envelope meant for this device; that envelope is decrypted,
 * stored, shown as the chat's preview and then acknowledged, in that order. Sending goes to the
 * server first and stores what it answers. Wipe counts, the store generation and the caller's
 * stillCurrent test guard the work against a change of identity between awaits.
 */
#include "data/repositories/dm_repository.h"

#include "core/errors/log_categories.h"
#include "core/utils/text_rules.h"

#include "core/errors/app_exception.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/signal/persistent_signal_store.h"
#include "data/datasources/signal/signal_service.h"
#include "data/local/local_database.h"

#include <QDebug>

#include <cmath>

namespace zelmo {

namespace {

// The reason of a failure, for the log: the exception's own text, which never carries the
// decrypted content (the content only reaches the entity and the store).
QString reasonOf(std::exception_ptr error)
{
    // Rethrowing is the way to recover the type behind an exception_ptr. The pointer must hold an
    // exception, since rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

// The coroutines below use these members after their awaits, so the repository must outlive its
// running tasks.
DmRepository::DmRepository(std::shared_ptr<ApiDataSource> a, LocalDatabase& d, std::shared_ptr<SignalServiceSource> s,
                           SignedInUserId userId)
    : m_api(std::move(a)), m_db(d), m_signalSource(std::move(s)), m_signedInUserId(std::move(userId))
{
}

std::optional<qint64> DmRepository::intOf(const Json& value)
{
    return json::looseInteger(value, json::SurroundingSpace::trimmed);
}

QString DmRepository::previewLine(const QString& text)
{
    return previewText(text);
}

QCoro::Task<> DmRepository::handleSocketPayload(Json payload, std::function<bool()> stillCurrent)
{
    if (!intOf(json::valueOrNull(payload, "chat_id")))
        co_return;
    // Refers into payload, which is a by-value parameter and so stays in the coroutine frame
    // across the awaits.
    const Json& message = json::valueOrNull(payload, "message");
    if (message.is_null())
        co_return;
    const Json& envelopesValue = json::valueOrNull(payload, "envelopes");
    const Json envelopes = envelopesValue.is_null() ? Json::array() : json::asArray(envelopesValue);
    if (envelopes.empty())
        co_return;

    // Read before the first await, so that a wipe during either wait shows up in the comparison
    // further down.
    const quint64 wipes = PersistentSignalStore::wipeGeneration();
    const auto service = co_await m_signalSource->service();
    const qint64 myDevice = co_await service->myDeviceRowId();

    const Json* chosen = nullptr;
    for (const Json& envelope : envelopes) {
        json::asObject(envelope);
        // An envelope without a readable device id is an empty optional and matches nothing. With
        // devices 3 and 7 listed and myDevice 7, the second envelope is chosen.
        if (intOf(json::valueOrNull(envelope, "recipient_device_id")) == myDevice) {
            chosen = &envelope;
            break;
        }
    }
    if (!chosen)
        co_return;  // not for this device

    // Builds the shape processEnvelope reads: the message with one envelope inside. The envelope's
    // id is put beside it, as envelope_id.
    Json working = json::asObject(message);
    working["envelope"] = Json{
        {"sender_device_id", json::valueOrNull(*chosen, "sender_device_id")},
        {"cipher_type", json::valueOrNull(*chosen, "cipher_type")},
        {"ciphertext", json::valueOrNull(*chosen, "ciphertext")},
    };
    working["envelope_id"] = json::valueOrNull(*chosen, "id");
    // A sign-out (which wipes the Signal identity) while this waited ends it here.
    if (wipes != PersistentSignalStore::wipeGeneration())
        co_return;
    co_await processEnvelope(working, stillCurrent);
}

QCoro::Task<> DmRepository::processEnvelope(Json working, std::function<bool()> stillCurrent)
{
    // An empty stillCurrent means there is no such limit, so the work counts as current.
    const auto current = [&stillCurrent] { return !stillCurrent || stillCurrent(); };
    // The envelope's own id wins over envelope_id. It is worked out before the try, so the warning
    // at the end can name it.
    const std::optional<qint64> envelopeId = [&]() -> std::optional<qint64> {
        if (const Json* envelope = json::field(working, "envelope"); envelope && envelope->is_object())
            if (auto id = intOf(json::valueOrNull(*envelope, "id")))
                return id;
        return intOf(json::valueOrNull(working, "envelope_id"));
    }();
    std::exception_ptr failure;
    // Taken before any await and given to both writes, so they carry the generation this call
    // began under, not the one in force once decryption is done.
    const StoreGeneration generation = m_db.generation();
    try {
        const quint64 wipes = PersistentSignalStore::wipeGeneration();
        const auto service = co_await m_signalSource->service();
        const Json& envelope = json::asObject(json::valueOrNull(working, "envelope"));
        const auto senderDevice = intOf(json::valueOrNull(envelope, "sender_device_id"));
        const auto cipherType = intOf(json::valueOrNull(envelope, "cipher_type"));
        const QString ciphertext = json::asString(json::valueOrNull(envelope, "ciphertext"));
        const auto senderUser = intOf(json::valueOrNull(working, "sender_id"));
        // Caught below like other failures: it is logged, and the envelope is not acknowledged.
        if (!senderDevice || !cipherType || !senderUser)
            throw AppException(QStringLiteral("Envelope lacks its sender, device or cipher type"));

        const qint64 sender = *senderUser;
        const qint64 device = *senderDevice;
        const qint64 type = *cipherType;
        const QString plaintext = co_await service->decryptEnvelope(sender, device, type, ciphertext);
        // Blank text ends the work without a stored message, a preview or an acknowledgement.
        if (isBlank(plaintext))
            co_return;

        // The message is rebuilt from a copy in which the decrypted text replaces the content and
        // the type is forced to text.
        Json copy = working;
        copy["content"] = json::str(plaintext);
        copy["type"] = "text";
        const Message stored = Message::fromJson(copy);
        // Written only for the identity (and so the account) that decrypted it.
        if (wipes != PersistentSignalStore::wipeGeneration() || !current())
            co_return;
        co_await m_db.insertMessage(stored, generation);
        const QString& chatId = stored.chatId();
        const QString preview = previewLine(plaintext);
        const DateTime sentAt = stored.sentAt();
        const std::optional<qint64> me = m_signedInUserId ? m_signedInUserId() : std::nullopt;
        // Own messages do not count as unread: with me 5, sender 5 adds 0 and sender 9 adds 1.
        // With nobody signed in, the comparison fails and 1 is added.
        const qint64 unreadDelta = sender == me ? 0 : 1;
        // Tested again because the insert was awaited; stopping here leaves the message stored but
        // the chat's preview untouched.
        if (!current())
            co_return;
        co_await m_db.updateChatLastMessage(chatId, preview, sentAt, unreadDelta, generation);
        // Acknowledged last, so a failed write leaves the envelope unacknowledged. Without an id
        // there is nothing to acknowledge.
        if (envelopeId && current()) {
            const qint64 ackId = *envelopeId;
            co_await m_api->ackEncryptedEnvelope(ackId);
        }
    } catch (...) {
        // The failure ends here: it is logged after the handler and not rethrown, so the awaiting
        // caller sees a normal finish.
        failure = std::current_exception();
    }
    if (failure)
        qCWarning(lcData).noquote() << QStringLiteral(
                                           "[DmRepository] Encrypted envelope %1 not processed, left on the server: %2")
                                           .arg(envelopeId ? QString::number(*envelopeId) : QStringLiteral("(no id)"),
                                                reasonOf(failure));
}

QCoro::Task<Message> DmRepository::sendText(qint64 chatId, QString text, qint64 senderUserId)
{
    Message::Data data;
    data.id = QString();
    data.chatId = QString::number(chatId);
    data.senderId = senderUserId;
    // Copied, not moved, because the text is needed again for the preview.
    data.content = text;
    data.type = MessageType::text;
    data.isPinned = false;
    data.sentAt = DateTime::now();
    data.status = MessageStatus::sent;
    const Message outgoing(std::move(data));
    const StoreGeneration generation = m_db.generation();
    // Nothing is stored until the server has answered, so a failed send leaves the store as it was
    // and reaches the caller.
    const Message server = co_await m_api->sendMessage(outgoing);
    // Stores the server's message, since the outgoing one has an empty id and a local time.
    co_await m_db.insertMessage(server, generation);
    const QString& chatIdText = server.chatId();
    const QString preview = previewLine(text);
    const DateTime sentAt = server.sentAt();
    // An own message adds 0 to the unread count.
    co_await m_db.updateChatLastMessage(chatIdText, preview, sentAt, 0, generation);
    co_return server;
}

QCoro::Task<Message> DmRepository::sendText(qint64 chatId, QString text)
{
    const std::optional<qint64> me = m_signedInUserId ? m_signedInUserId() : std::nullopt;
    // Without a signed-in user the sender id falls back to 0.
    return sendText(chatId, std::move(text), me.value_or(0));
}

}  // namespace zelmo
