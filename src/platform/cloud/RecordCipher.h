#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace sw {

// Encrypts the record values the server must not read, with the key derived from the user's
// passphrase: XChaCha20-Poly1305 (libsodium's IETF construction), a random nonce per value, and
// the record name and field name as associated data, so a value moved to another record or
// field does not open. Every machine derives the same key from the same passphrase and database
// name, so the derivation's numbers are fixed here and never follow libsodium's defaults.
//
// A stored value is the text "sw1:" followed by base64 of nonce and ciphertext.
// Thread-safe once made (it holds only the key); the key is wiped when it goes.
class RecordCipher
{
public:
    static constexpr int KeyBytes = 32;
    // Argon2id with 3 passes over 64 MiB: about 0.15 s on a desktop, 0.6 s on a slow virtual
    // machine; done once per account and start of sync, off the main thread.
    static constexpr unsigned long long DerivationPasses = 3;
    static constexpr size_t DerivationMemoryBytes = size_t(64) * 1024 * 1024;

    explicit RecordCipher(const std::array<unsigned char, KeyBytes> &key);
    ~RecordCipher();
    RecordCipher(const RecordCipher &) = delete;
    RecordCipher &operator=(const RecordCipher &) = delete;

    // Slow (see above); call off the main thread. The passphrase is taken in NFC, so machines
    // that compose accents differently agree. Nothing when the derivation cannot run (memory).
    static std::shared_ptr<const RecordCipher> fromPassphrase(const QString &passphrase,
                                                              const QString &databaseName);

    // A JSON value (text, number, list, {"base64": …}) as stored text, and back. Nothing when
    // the text was not made with this key for this record and field, or was changed.
    QString encryptValue(const QJsonValue &value, const QString &recordName,
                         const QString &field) const;
    std::optional<QJsonValue> decryptValue(const QJsonValue &stored, const QString &recordName,
                                           const QString &field) const;

    // Raw bytes (asset files): nonce and ciphertext, no text form.
    QByteArray encryptBytes(const QByteArray &plain, const QString &recordName,
                            const QString &field) const;
    std::optional<QByteArray> decryptBytes(const QByteArray &sealed, const QString &recordName,
                                           const QString &field) const;

    // Names the key without giving it away (a keyed hash of a fixed text, 32 hex digits): the
    // same for the same passphrase and database, so a machine tells when its key changed.
    QString keyIdentity() const;

private:
    std::array<unsigned char, KeyBytes> m_key;
};

} // namespace sw
