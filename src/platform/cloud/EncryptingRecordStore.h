#pragma once

#include "platform/cloud/RecordCipher.h"
#include "platform/cloud/RecordStore.h"

#include <memory>

namespace sw {

// A record store in front of another that encrypts, on this machine, each record's "encrypted"
// values and its assets (the clip contents, pinboard names and snippets), and opens them again
// in what comes back. The server in front of which it sits sees only ciphertext there; plain
// values pass unchanged. A fetched record whose values do not open (another passphrase, or
// changed on the server) is skipped, named in the page's unreadableNames and in one log line
// per page; a server record in a conflict
// that does not open is left out of the failure. Answers are opened on workers (a page may hold
// megabytes of images). Main thread only.
class EncryptingRecordStore : public RecordStore
{
    Q_OBJECT
public:
    EncryptingRecordStore(std::unique_ptr<RecordStore> inner,
                          std::shared_ptr<const RecordCipher> cipher, QObject *parent = nullptr);
    ~EncryptingRecordStore() override;

    QString accountIdentity() const override { return m_inner->accountIdentity(); }
    QString keyIdentity() const override { return m_keyIdentity; }
    void accountStatus(std::function<void(CloudAccountStatus)> done) override;
    std::optional<QString> connectionProblem() const override
    {
        return m_inner->connectionProblem();
    }
    void saveZone(const QString &zone,
                  std::function<void(std::optional<CloudError>)> done) override;
    void zoneIdentity(const QString &zone, std::function<void(ZoneIdentity)> done) override;
    void renewZoneMarker(const QString &zone, const QString &previous,
                         std::function<void(std::optional<CloudError>)> done) override;
    void readCheckpoint(const QString &zone, const QString &id,
                        std::function<void(CheckpointRead)> done) override;
    void writeCheckpoint(const QString &zone, const QString &id, const QString &revision,
                         const QString &value, const QString &writer,
                         std::function<void(CheckpointWrite)> done) override;
    void modifyRecords(const QString &zone, const QList<CloudRecord> &saves,
                       const QStringList &deletes,
                       std::function<void(RecordSaveOutcome)> done) override;
    void fetchChanges(const QString &zone, const QString &token,
                      std::function<void(FetchedRecordChanges)> done) override;
    void waitForChanges(const QString &zone, const QString &token,
                        std::function<void(bool)> done) override;

private:
    std::unique_ptr<RecordStore> m_inner;
    std::shared_ptr<const RecordCipher> m_cipher;
    QString m_keyIdentity;
};

} // namespace sw
