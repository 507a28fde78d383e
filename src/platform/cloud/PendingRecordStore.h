#pragma once

#include "platform/cloud/RecordStore.h"

#include <QList>

#include <memory>

namespace sw {

// A record store whose real client is still being prepared (secrets read from the keyring, the
// encryption key derived on a worker): requests wait, in order, until setStore() hands the
// client over, then go to it. Requests of a store destroyed before that are never answered.
// Main thread only.
class PendingRecordStore : public RecordStore
{
    Q_OBJECT
public:
    // The identity of the account the real client will use, known before it is ready.
    explicit PendingRecordStore(QString accountIdentity = {}, QObject *parent = nullptr);
    ~PendingRecordStore() override;

    bool isReady() const { return m_store != nullptr; }
    // Once; sends the waiting requests.
    void setStore(std::unique_ptr<RecordStore> store);

    QString accountIdentity() const override { return m_accountIdentity; }
    QString keyIdentity() const override { return m_store ? m_store->keyIdentity() : QString(); }
    void accountStatus(std::function<void(CloudAccountStatus)> done) override;
    std::optional<QString> connectionProblem() const override
    {
        return m_store ? m_store->connectionProblem() : std::nullopt;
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
    void run(std::function<void(RecordStore &)> request);

    QString m_accountIdentity;
    std::unique_ptr<RecordStore> m_store;
    QList<std::function<void(RecordStore &)>> m_waiting;
};

} // namespace sw
