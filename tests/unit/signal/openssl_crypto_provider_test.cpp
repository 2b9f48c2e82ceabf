/*
 * Calls the crypto callbacks that the Signal library is given, directly through their function
 * pointers, and compares the results with known answers. The hash callbacks share one order: init
 * makes a context, update feeds it, final writes a buffer and cleanup releases the context. A
 * return of 0 means success, and a negative one means that the input was refused. The AES cases
 * run as one parameterised test, while bad input and random bytes have tests of their own.
 */
#include "data/datasources/signal/openssl_crypto_provider.h"
#include "data/datasources/signal/signal_context.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

namespace zelmo {
namespace {

// The nullptr that ends each call through this table is the library's user_data argument, which
// these tests leave unset.
const signal_crypto_provider& P = openSslCryptoProvider();

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}
// The pointer reaches into the array and holds only while that array is alive and unchanged.
const uint8_t* u8(const QByteArray& b)
{
    return reinterpret_cast<const uint8_t*>(b.constData());
}

// Runs one whole HMAC over the parts in order, so the same message can be fed in one piece or in
// several. An empty key is passed as a null pointer with length 0.
QByteArray hmac(const QByteArray& key, const QList<QByteArray>& parts)
{
    void* ctx = nullptr;
    EXPECT_EQ(P.hmac_sha256_init_func(&ctx, key.isEmpty() ? nullptr : u8(key), key.size(), nullptr), 0);
    for (const auto& p : parts)
        EXPECT_EQ(P.hmac_sha256_update_func(ctx, u8(p), p.size(), nullptr), 0);
    SignalBuffer out;
    EXPECT_EQ(P.hmac_sha256_final_func(ctx, out.out(), nullptr), 0);
    P.hmac_sha256_cleanup_func(ctx, nullptr);
    return out.toByteArray();
}

TEST(OpenSslCryptoProvider, HmacSha256MatchesKnownAnswersIncludingEmptyKey)
{
    // RFC 4231 test case 2, fed in two pieces.
    EXPECT_EQ(hmac("Jefe", {"what do ya want ", "for nothing?"}).toHex(),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // One update with no bytes under the empty key must equal the HMAC of an empty message.
    EXPECT_EQ(hmac(QByteArray(), {QByteArray()}).toHex(),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(OpenSslCryptoProvider, Sha512FinalPreparesTheContextForReuse)
{
    void* ctx = nullptr;
    ASSERT_EQ(P.sha512_digest_init_func(&ctx, nullptr), 0);
    const QByteArray abc("abc");
    const QByteArray expected = hex("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                    "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    // There is a single init for both rounds. The second digest matches only if final has reset
    // the context; a context that carried on would not hash "abc" alone.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(P.sha512_digest_update_func(ctx, u8(abc), abc.size(), nullptr), 0);
        SignalBuffer out;
        ASSERT_EQ(P.sha512_digest_final_func(ctx, out.out(), nullptr), 0);
        EXPECT_EQ(out.toByteArray(), expected) << "round " << round;
    }
    P.sha512_digest_cleanup_func(ctx, nullptr);
}

// The key, IV, plaintext and ciphertext are written in hex. The name also becomes part of the test
// name, so it may hold only letters, digits and underscores.
struct AesCase {
    const char* name;
    int mode;
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
};

// GoogleTest finds this by overload and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const AesCase& c, std::ostream* os)
{
    *os << c.name;
}

class AesKnownAnswer : public ::testing::TestWithParam<AesCase> {};

// Decryption starts from the listed ciphertext and not from the result of encryption, so a mistake
// made the same way in both directions would still show. CTR keeps the length, 20 bytes in and 20
// out, while CBC turns 16 bytes into 32 and none into 16.
TEST_P(AesKnownAnswer, EncryptsAndDecrypts)
{
    const AesCase& c = GetParam();
    const QByteArray key = hex(c.key), iv = hex(c.iv), plain = hex(c.plain), cipher = hex(c.cipher);
    SignalBuffer enc, dec;
    ASSERT_EQ(
        P.encrypt_func(enc.out(), c.mode, u8(key), key.size(), u8(iv), iv.size(), u8(plain), plain.size(), nullptr), 0);
    EXPECT_EQ(enc.toByteArray().toHex(), cipher.toHex());
    ASSERT_EQ(
        P.decrypt_func(dec.out(), c.mode, u8(key), key.size(), u8(iv), iv.size(), u8(cipher), cipher.size(), nullptr),
        0);
    EXPECT_EQ(dec.toByteArray().toHex(), plain.toHex());
}

// NIST SP 800-38A F.5.1 (CTR) and F.2.5 (CBC, with the PKCS#5 block a full block of padding adds);
// an empty CBC plaintext is one block of padding.
INSTANTIATE_TEST_SUITE_P(
    Vectors, AesKnownAnswer,
    ::testing::Values(AesCase{"ctr128", SG_CIPHER_AES_CTR_NOPADDING, "2b7e151628aed2a6abf7158809cf4f3c",
                              "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", "6bc1bee22e409f96e93d7e117393172aae2d8a57",
                              "874d6191b620e3261bef6864990db6ce9806f66b"},
                      AesCase{"cbc256", SG_CIPHER_AES_CBC_PKCS5,
                              "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
                              "000102030405060708090a0b0c0d0e0f", "6bc1bee22e409f96e93d7e117393172a",
                              "f58c4c04d6e5f1ba779eabfb5f7bfbd6485a5c81519cf378fa36d42b8547edc0"},
                      AesCase{"cbc256empty", SG_CIPHER_AES_CBC_PKCS5,
                              "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
                              "000102030405060708090a0b0c0d0e0f", "", "7e9248e5d829ca7593f0c549db2f5b8c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenSslCryptoProvider, RefusesBadKeysIvsAndPadding)
{
    // AES keys have 16, 24 or 32 bytes, so 20 is no valid length, and the IV must fill a block of
    // 16, so 8 is too short.
    const QByteArray key(32, 'k'), iv(16, 'i'), shortIv(8, 'i'), badKey(20, 'k'), data(16, 'd');
    SignalBuffer out;
    EXPECT_LT(P.encrypt_func(out.out(), SG_CIPHER_AES_CBC_PKCS5, u8(badKey), badKey.size(), u8(iv), 16, u8(data), 16,
                             nullptr),
              0);
    EXPECT_LT(P.encrypt_func(out.out(), SG_CIPHER_AES_CBC_PKCS5, u8(key), 32, u8(shortIv), 8, u8(data), 16, nullptr),
              0);
    // The mode 99 is neither of the two cipher constants used above; the key and IV are valid, so
    // only the mode can cause the refusal.
    EXPECT_LT(P.encrypt_func(out.out(), 99, u8(key), 32, u8(iv), 16, u8(data), 16, nullptr), 0);
    // A CBC ciphertext whose last block does not unpad is refused, not returned.
    EXPECT_LT(P.decrypt_func(out.out(), SG_CIPHER_AES_CBC_PKCS5, u8(key), 32, u8(iv), 16, u8(data), 16, nullptr), 0);
    // None of the refused calls may leave a buffer behind.
    EXPECT_EQ(out.get(), nullptr);
}

TEST(OpenSslCryptoProvider, RandomFillsTheBuffer)
{
    // Both buffers start as zeros, so one that was never written is noticed. Two equal draws of 64
    // random bytes are too unlikely to matter.
    QByteArray a(64, '\0'), b(64, '\0');
    ASSERT_EQ(P.random_func(reinterpret_cast<uint8_t*>(a.data()), a.size(), nullptr), 0);
    ASSERT_EQ(P.random_func(reinterpret_cast<uint8_t*>(b.data()), b.size(), nullptr), 0);
    EXPECT_NE(a, QByteArray(64, '\0'));
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zelmo
