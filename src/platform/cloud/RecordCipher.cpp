/*
 * Seals record values and asset bytes with one symmetric key, and opens them again.
 * fromPassphrase() derives the key and returns a cipher holding it, or null. Both kinds of data go
 * through seal() and open(), which work on nonce, ciphertext and tag in one buffer; values are
 * also wrapped as JSON and base64 text. The associated data is not stored, so opening needs the
 * same record name and field that were used for sealing.
 */
#include "platform/cloud/RecordCipher.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sodium.h>

namespace sw {

namespace {

const QByteArray TextPrefix = QByteArrayLiteral("sw1:");
constexpr size_t NonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t TagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

bool sodiumReady()
{
    // Safe to call from any thread and more than once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Binds a value to its record and field, and bytes to assets apart from values.
QByteArray associatedData(const char *kind, const QString &recordName, const QString &field)
{
    // The zero bytes keep the parts apart: without them record "ab" with field "c" would give the
    // same bytes as "a" with "bc". Any change to this layout makes existing data unreadable.
    return QByteArray("stashwell-") + kind + '\0' + recordName.toUtf8() + '\0' + field.toUtf8();
}

QByteArray seal(const unsigned char *key, const QByteArray &plain, const QByteArray &associated)
{
    QByteArray sealed(qsizetype(NonceBytes + size_t(plain.size()) + TagBytes), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    // A fresh nonce goes in front, where open() finds it, so sealing the same value twice gives
    // different results.
    randombytes_buf(out, NonceBytes);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        out + NonceBytes, &length, reinterpret_cast<const unsigned char *>(plain.constData()),
        size_t(plain.size()), reinterpret_cast<const unsigned char *>(associated.constData()),
        size_t(associated.size()), nullptr, out, key);
    return sealed;
}

std::optional<QByteArray> open(const unsigned char *key, const QByteArray &sealed,
                               const QByteArray &associated)
{
    // Shorter input cannot hold the 24-byte nonce and 16-byte tag, and the unsigned subtraction
    // below would wrap. Exactly 40 bytes open to an empty result.
    if (size_t(sealed.size()) < NonceBytes + TagBytes)
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(qsizetype(size_t(sealed.size()) - NonceBytes - TagBytes), Qt::Uninitialized);
    unsigned long long length = 0;
    // Fails when the tag does not match: another key, record, field or kind, or altered bytes. The
    // output buffer is then discarded.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char *>(plain.data()), &length, nullptr, in + NonceBytes,
            size_t(sealed.size()) - NonceBytes,
            reinterpret_cast<const unsigned char *>(associated.constData()),
            size_t(associated.size()), in, key) != 0)
        return std::nullopt;
    return plain;
}

} // namespace

RecordCipher::RecordCipher(const std::array<unsigned char, KeyBytes> &key)
    : m_key(key)
{
    // A cipher can be made straight from a key, without fromPassphrase(), so libsodium is
    // initialised here too.
    sodiumReady();
}

RecordCipher::~RecordCipher()
{
    sodium_memzero(m_key.data(), m_key.size());
}

QString RecordCipher::keyIdentity() const
{
    static constexpr char Context[] = "com.varnhollow.Stashwell key identity";
    std::array<unsigned char, 16> hash{};
    // The cipher's key is the hash key and the fixed text is the message, without its closing zero
    // byte. Changing the text would make every saved identity look like another key.
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char *>(Context),
                       sizeof(Context) - 1, m_key.data(), m_key.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(hash.data()), qsizetype(hash.size())).toHex());
}

std::shared_ptr<const RecordCipher> RecordCipher::fromPassphrase(const QString &passphrase,
                                                                 const QString &databaseName)
{
    if (!sodiumReady())
        return nullptr;
    // The salt only has to differ between databases; every machine must compute the same one.
    const QByteArray context =
        QByteArray("com.varnhollow.Stashwell sync key") + '\0' + databaseName.toUtf8();
    std::array<unsigned char, crypto_pwhash_SALTBYTES> salt{};
    // An unkeyed hash, so the salt depends on nothing but the fixed text and the database name.
    crypto_generichash(salt.data(), salt.size(),
                       reinterpret_cast<const unsigned char *>(context.constData()),
                       size_t(context.size()), nullptr, 0);
    // An "é" typed as one character or as "e" plus a combining accent becomes the same two bytes,
    // C3 A9.
    QByteArray secret = passphrase.normalized(QString::NormalizationForm_C).toUtf8();
    std::array<unsigned char, KeyBytes> key{};
    const int result = crypto_pwhash(key.data(), key.size(), secret.constData(),
                                     size_t(secret.size()), salt.data(), DerivationPasses,
                                     DerivationMemoryBytes, crypto_pwhash_ALG_ARGON2ID13);
    // Wiped before the result is checked, so the failure path clears this copy too.
    sodium_memzero(secret.data(), size_t(secret.size()));
    if (result != 0)
        return nullptr;
    auto cipher = std::make_shared<const RecordCipher>(key);
    // The cipher has its own copy by now.
    sodium_memzero(key.data(), key.size());
    return cipher;
}

QString RecordCipher::encryptValue(const QJsonValue &value, const QString &recordName,
                                   const QString &field) const
{
    // A JSON document holds an array or object at the top, so the value is wrapped: "a" becomes
    // ["a"]. Those 5 bytes seal to 45, or 60 base64 characters, and 64 with the prefix.
    const QByteArray plain = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    const QByteArray sealed = seal(m_key.data(), plain, associatedData("value", recordName, field));
    return QString::fromLatin1(TextPrefix + sealed.toBase64());
}

std::optional<QJsonValue> RecordCipher::decryptValue(const QJsonValue &stored,
                                                     const QString &recordName,
                                                     const QString &field) const
{
    if (!stored.isString())
        return std::nullopt;
    const QByteArray text = stored.toString().toLatin1();
    if (!text.startsWith(TextPrefix))
        return std::nullopt;
    // Strict decoding refuses stray characters, which would otherwise be skipped. Characters
    // outside Latin-1 have become '?' above and are refused as well.
    const auto sealed = QByteArray::fromBase64Encoding(text.mid(TextPrefix.size()),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!sealed)
        return std::nullopt;
    const auto plain = open(m_key.data(), *sealed, associatedData("value", recordName, field));
    if (!plain)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*plain);
    // Undoes the wrapping of encryptValue(), which makes arrays of exactly one element.
    if (!document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0);
}

QByteArray RecordCipher::encryptBytes(const QByteArray &plain, const QString &recordName,
                                      const QString &field) const
{
    // The "asset" kind keeps these bytes from opening as a value of the same record and field. The
    // result is 40 bytes longer than the input.
    return seal(m_key.data(), plain, associatedData("asset", recordName, field));
}

std::optional<QByteArray> RecordCipher::decryptBytes(const QByteArray &sealed,
                                                     const QString &recordName,
                                                     const QString &field) const
{
    return open(m_key.data(), sealed, associatedData("asset", recordName, field));
}

} // namespace sw
