/*
 * Wraps the Signal C library's global context and turns its negative result codes into exceptions.
 * The constructor creates the context, then installs the OpenSSL crypto provider and a pair of
 * static lock functions that reach this object's mutex through the user pointer given at creation.
 * Every library call here goes through checkSignal, so a failed setup surfaces as
 * SignalProtocolException and leaves no context behind.
 */
#include "data/datasources/signal/signal_context.h"

#include "data/datasources/signal/openssl_crypto_provider.h"

namespace zelmo {

namespace {

QString describe(int code)
{
    switch (code) {
    case SG_ERR_NOMEM: return QStringLiteral("out of memory");
    case SG_ERR_INVAL: return QStringLiteral("invalid argument");
    case SG_ERR_DUPLICATE_MESSAGE: return QStringLiteral("duplicate message");
    case SG_ERR_INVALID_KEY: return QStringLiteral("invalid key");
    case SG_ERR_INVALID_KEY_ID: return QStringLiteral("invalid key id");
    case SG_ERR_INVALID_MAC: return QStringLiteral("invalid MAC");
    case SG_ERR_INVALID_MESSAGE: return QStringLiteral("invalid message");
    case SG_ERR_INVALID_VERSION: return QStringLiteral("invalid version");
    case SG_ERR_LEGACY_MESSAGE: return QStringLiteral("legacy message");
    case SG_ERR_NO_SESSION: return QStringLiteral("no session");
    case SG_ERR_STALE_KEY_EXCHANGE: return QStringLiteral("stale key exchange");
    case SG_ERR_UNTRUSTED_IDENTITY: return QStringLiteral("untrusted identity");
    case SG_ERR_VRF_SIG_VERIF_FAILED: return QStringLiteral("signature verification failed");
    case SG_ERR_INVALID_PROTO_BUF: return QStringLiteral("invalid protobuf");
    // Unlisted codes still stay identifiable, because the exception text appends the number.
    default: return QStringLiteral("error");
    }
}

}  // namespace

SignalProtocolException::SignalProtocolException(int code, QString message)
    : AppException(std::move(message)), m_code(code)
{
}

// The result reads like "Signal protocol out of memory (-12)" for SG_ERR_NOMEM.
SignalProtocolException::SignalProtocolException(int code)
    : SignalProtocolException(code, QStringLiteral("Signal protocol %1 (%2)").arg(describe(code)).arg(code))
{
}

// Zero and positive results pass through unchanged, since some library calls return a count or a
// yes/no value rather than a plain success code.
int checkSignal(int result)
{
    if (result < 0)
        throw SignalProtocolException(result);
    return result;
}

QByteArray SignalBuffer::toByteArray() const
{
    // An empty handle gives an empty array; the library accessors below need a real buffer.
    if (!m_b)
        return {};
    // Makes a deep copy, so the result stays valid after the buffer is zeroed and freed.
    return QByteArray(reinterpret_cast<const char*>(signal_buffer_const_data(m_b)),
                      static_cast<qsizetype>(signal_buffer_len(m_b)));
}

SignalContext::SignalContext()
{
    // The user pointer is what the library later passes to lock and unlock, so this object must
    // stay at one address while the context lives.
    checkSignal(signal_context_create(&m_ctx, this));
    try {
        checkSignal(signal_context_set_crypto_provider(m_ctx, &openSslCryptoProvider()));
        checkSignal(signal_context_set_locking_functions(m_ctx, &SignalContext::lock, &SignalContext::unlock));
    } catch (...) {
        // The destructor does not run when a constructor throws, so the context has to be
        // destroyed here.
        signal_context_destroy(m_ctx);
        throw;
    }
}

SignalContext::~SignalContext()
{
    signal_context_destroy(m_ctx);
}

void SignalContext::lock(void* self)
{
    // The mutex is recursive because the library may take the lock again on a thread that already
    // holds it; each lock is matched by one unlock.
    static_cast<SignalContext*>(self)->m_mutex.lock();
}
void SignalContext::unlock(void* self)
{
    static_cast<SignalContext*>(self)->m_mutex.unlock();
}

}  // namespace zelmo
