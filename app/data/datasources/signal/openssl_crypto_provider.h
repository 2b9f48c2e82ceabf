#pragma once

#include <signal/signal_protocol.h>

namespace zelmo {

// The cryptographic primitives the Signal library asks its host for, over OpenSSL 3:
// random bytes, HMAC-SHA256, SHA-512 and AES in CBC (PKCS#5 padding) and CTR modes.
// Stateless: user_data is not used.
const signal_crypto_provider& openSslCryptoProvider();

}  // namespace zelmo
