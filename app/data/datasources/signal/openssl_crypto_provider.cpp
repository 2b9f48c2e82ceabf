/*
 * Fills the Signal library's table of crypto callbacks with OpenSSL calls. HMAC and SHA-512 run as
 * init, update, final and cleanup over a context that init hands back through an opaque pointer
 * and cleanup frees, while both AES entries share one routine that takes its whole input at once.
 * Results leave as newly created signal_buffer objects that belong to the caller, and failures are
 * returned as library error codes, not thrown.
 */
#include "data/datasources/signal/openssl_crypto_provider.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace zelmo {

namespace {

// Stands for a failed OpenSSL operation; a context or buffer that cannot be allocated gives
// SG_ERR_NOMEM instead.
constexpr int kFailure = SG_ERR_UNKNOWN;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

int randomBytes(uint8_t* data, size_t len, void*)
{
    // RAND_bytes takes an int length; fill in chunks so any size_t is safe.
    while (len > 0) {
        const size_t chunk = len > static_cast<size_t>(INT_MAX) ? static_cast<size_t>(INT_MAX) : len;
        // RAND_bytes can return 0 or -1 on failure, so only an exact 1 counts; a plain non-zero
        // test would accept -1.
        if (RAND_bytes(data, static_cast<int>(chunk)) != 1)
            return kFailure;
        data += chunk;
        len -= chunk;
    }
    return SG_SUCCESS;
}

int hmacInit(void** context, const uint8_t* key, size_t keyLen, void*)
{
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac)
        return kFailure;
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac);  // the context keeps its own reference
    if (!ctx)
        return SG_ERR_NOMEM;
    // A writable array, because the OSSL_PARAM constructor takes a non-const char*; the length 0
    // passed with it means "use strlen".
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    // A null key means "keep the current key" to EVP_MAC_init; an empty HMAC key must still be set.
    static const uint8_t emptyKey = 0;
    if (EVP_MAC_init(ctx, key ? key : &emptyKey, keyLen, params) != 1) {
        // *context has not been set yet, so hmacCleanup could not reach this object and it must be
        // freed here.
        EVP_MAC_CTX_free(ctx);
        return kFailure;
    }
    *context = ctx;
    return SG_SUCCESS;
}

int hmacUpdate(void* context, const uint8_t* data, size_t len, void*)
{
    // An empty update changes nothing, and returning early keeps a null data pointer from reaching
    // OpenSSL.
    if (len == 0)
        return SG_SUCCESS;
    return EVP_MAC_update(static_cast<EVP_MAC_CTX*>(context), data, len) == 1 ? SG_SUCCESS : kFailure;
}

int hmacFinal(void* context, signal_buffer** output, void*)
{
    // Room for the longest digest OpenSSL has; HMAC-SHA256 writes 32 bytes, and len carries that
    // size into the buffer.
    uint8_t md[EVP_MAX_MD_SIZE];
    size_t len = 0;
    if (EVP_MAC_final(static_cast<EVP_MAC_CTX*>(context), md, &len, sizeof md) != 1)
        return kFailure;
    signal_buffer* buffer = signal_buffer_create(md, len);
    if (!buffer)
        return SG_ERR_NOMEM;
    *output = buffer;
    return SG_SUCCESS;
}

void hmacCleanup(void* context, void*)
{
    EVP_MAC_CTX_free(static_cast<EVP_MAC_CTX*>(context));
}

int shaInit(void** context, void*)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx)
        return SG_ERR_NOMEM;
    if (EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        return kFailure;
    }
    *context = ctx;
    return SG_SUCCESS;
}

int shaUpdate(void* context, const uint8_t* data, size_t len, void*)
{
    if (len == 0)
        return SG_SUCCESS;
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context), data, len) == 1 ? SG_SUCCESS : kFailure;
}

int shaFinal(void* context, signal_buffer** output, void*)
{
    auto* ctx = static_cast<EVP_MD_CTX*>(context);
    // The digest is copied here before the context is started again, so the second init cannot
    // disturb it.
    uint8_t md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx, md, &len) != 1)
        return kFailure;
    // The library reuses the context for the next digest.
    if (EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr) != 1)
        return kFailure;
    signal_buffer* buffer = signal_buffer_create(md, len);
    if (!buffer)
        return SG_ERR_NOMEM;
    *output = buffer;
    return SG_SUCCESS;
}

void shaCleanup(void* context, void*)
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}

// The key length in bytes picks the variant: 32 with the CBC mode gives AES-256-CBC. An unlisted
// mode or length gives null, which aes() reports as SG_ERR_INVAL.
const EVP_CIPHER* aesCipher(int mode, size_t keyLen)
{
    if (mode == SG_CIPHER_AES_CBC_PKCS5) {
        switch (keyLen) {
        case 16: return EVP_aes_128_cbc();
        case 24: return EVP_aes_192_cbc();
        case 32: return EVP_aes_256_cbc();
        default: return nullptr;
        }
    }
    if (mode == SG_CIPHER_AES_CTR_NOPADDING) {
        switch (keyLen) {
        case 16: return EVP_aes_128_ctr();
        case 24: return EVP_aes_192_ctr();
        case 32: return EVP_aes_256_ctr();
        default: return nullptr;
        }
    }
    return nullptr;
}

// Serves both directions through OpenSSL's direction flag. *output is written only on success, so
// a caller has nothing to free after an error.
int aes(bool encrypt, signal_buffer** output, int mode, const uint8_t* key, size_t keyLen, const uint8_t* iv,
        size_t ivLen, const uint8_t* input, size_t inputLen)
{
    const EVP_CIPHER* cipher = aesCipher(mode, keyLen);
    // CBC and CTR both take a 16-byte IV. OpenSSL reads it without being told its length, so a
    // shorter one would be read past its end.
    if (!cipher || ivLen != 16 || !key || !iv)
        return SG_ERR_INVAL;
    // EVP_*Update take int lengths and write up to one block more than they read.
    const size_t block = 16;
    if (inputLen > static_cast<size_t>(INT_MAX) - block)
        return SG_ERR_INVAL;
    if (inputLen > 0 && !input)
        return SG_ERR_INVAL;

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return SG_ERR_NOMEM;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1)
        return kFailure;
    // With padding, 16 bytes of plaintext become 32, since a full block is added; CTR output is as
    // long as its input.
    EVP_CIPHER_CTX_set_padding(ctx.get(), mode == SG_CIPHER_AES_CBC_PKCS5 ? 1 : 0);

    signal_buffer* out = signal_buffer_alloc(inputLen + block);
    if (!out)
        return SG_ERR_NOMEM;
    uint8_t* data = signal_buffer_data(out);
    int written = 0;
    int finalWritten = 0;
    static const uint8_t none = 0;
    // The order matters: the final call writes right after the bytes the update reported in
    // `written`. In CBC decryption it is also the step that fails when the padding is wrong.
    const bool ok =
        EVP_CipherUpdate(ctx.get(), data, &written, input ? input : &none, static_cast<int>(inputLen)) == 1 &&
        EVP_CipherFinal_ex(ctx.get(), data + written, &finalWritten) == 1;
    if (!ok) {
        // A failed decryption may already have left plaintext here, so the buffer is zeroed before
        // it is freed.
        signal_buffer_bzero_free(out);
        return kFailure;
    }
    // Shrink to the bytes produced; signal_buffer has no resize, so copy.
    signal_buffer* exact = signal_buffer_create(data, static_cast<size_t>(written) + static_cast<size_t>(finalWritten));
    // Freed before the null check below, so the oversized buffer is released on both paths.
    signal_buffer_bzero_free(out);
    if (!exact)
        return SG_ERR_NOMEM;
    *output = exact;
    return SG_SUCCESS;
}

int encrypt(signal_buffer** output, int mode, const uint8_t* key, size_t keyLen, const uint8_t* iv, size_t ivLen,
            const uint8_t* plaintext, size_t plaintextLen, void*)
{
    return aes(true, output, mode, key, keyLen, iv, ivLen, plaintext, plaintextLen);
}

int decrypt(signal_buffer** output, int mode, const uint8_t* key, size_t keyLen, const uint8_t* iv, size_t ivLen,
            const uint8_t* ciphertext, size_t ciphertextLen, void*)
{
    return aes(false, output, mode, key, keyLen, iv, ivLen, ciphertext, ciphertextLen);
}

}  // namespace

const signal_crypto_provider& openSslCryptoProvider()
{
    // The entries go by position and must follow the field order of signal_crypto_provider. The
    // closing null is user_data, which the library passes as the last argument that the functions
    // above ignore.
    static const signal_crypto_provider provider = {
        randomBytes, hmacInit, hmacUpdate, hmacFinal, hmacCleanup, shaInit,
        shaUpdate,   shaFinal, shaCleanup, encrypt,   decrypt,     nullptr,
    };
    return provider;
}

}  // namespace zelmo
