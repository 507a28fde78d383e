#include "sync/CloudSyncEngine.h"

#include "core/Uuid.h"
#include "platform/AtomicFile.h"
#include "platform/ByteSizes.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/StoragePaths.h"
#include "sync/SyncDate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSysInfo>

using namespace std::chrono_literals;

namespace sw {

namespace {

// The most batches one send cycle runs before it waits for the retry delay, so a server that
// keeps answering with conflicts cannot keep the engine busy.
constexpr int MaxBatchesPerCycle = 200;

// A definite refusal of one record: sending it again cannot succeed, so it leaves the queue.
// Every failure not named here, or handled by its own rule, may pass (an unreachable or busy
// server, a proxy's error page, an answer cut short): the change stays pending.
bool isRefusal(CloudErrorCode code)
{
    return code == CloudErrorCode::ServerRejectedRequest;
}

// Stays pending, but alone: the server refuses this record's size while it takes others.
bool isTooLarge(CloudErrorCode code)
{
    return code == CloudErrorCode::LimitExceeded;
}

// Where the state lives: this machine and the data folder. A copy of the folder on another
// machine, or beside it, is another place. Hashed: the server sees it on the checkpoint.
QString placeOf(const QString &directory)
{
    StoragePaths::ensurePrivateDir(directory);
    QString folder = QFileInfo(directory).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir(directory).absolutePath();
    QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty())
        machine = QSysInfo::machineHostName().toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(machine + '\n' + folder.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32));
}

QByteArray archiveSystemFields(const CloudRecord &record)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), record.type},
                                     {QStringLiteral("tag"), record.changeTag}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Writes of the state file, from workers and from the main thread, land in the order they were
// asked for: an older state is never written over a newer one.
struct CloudSyncEngine::StateWriter
{
    QMutex mutex;
    quint64 written = 0;

    void write(const QString &path, quint64 sequence, const SyncEngineState &state)
    {
        const QByteArray bytes = state.encode();
        QMutexLocker lock(&mutex);
        if (sequence <= written)
            return;
        writeFileAtomically(path, bytes);
        written = sequence;
    }
};

CloudSyncEngine::CloudSyncEngine(CloudSyncStore *store, const QString &directory,
                                 const SyncEngineServices &services, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_services(services)
    , m_directory(directory)
    , m_zone(services.clock, placeOf(directory))
    , m_stateWriter(std::make_shared<StateWriter>())
{
    StoragePaths::ensurePrivateDir(m_directory);
    loadState();
}

CloudSyncEngine::~CloudSyncEngine()
{
    // The program is quitting: what this turn changed must not be lost, unless the local data
    // it describes did not reach the disk (the next start fetches it again).
    if ((m_stateWritePosted || m_stateWaitsForStore || m_stateChangedWhileWaiting) &&
        (!m_store || m_store->isLocalDataSaved()))
        writeStateNow();
}

QString CloudSyncEngine::stateFilePath() const
{
    return QDir(m_directory).filePath(QStringLiteral("sync-state.json"));
}

QString CloudSyncEngine::outboxPath() const
{
    return QDir(m_directory).filePath(QStringLiteral("outbox"));
}

void CloudSyncEngine::noteTransientFailure(const CloudError &error)
{
    m_batchHadTransientFailure = true;
    // A full storage is the user's to fix, so it is named.
    m_cycleTransient = error.code == CloudErrorCode::QuotaExceeded ? syncmessage::StorageFull
                                                                   : syncmessage::NotAvailable;
    if (error.retryAfter)
        m_serverAskedWait =
            std::max(m_serverAskedWait.value_or(0ms), std::chrono::milliseconds(*error.retryAfter));
}

void CloudSyncEngine::setStatus(const SyncStatus &status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged(m_status);
}

void CloudSyncEngine::refreshStatus()
{
    if (m_blocked) {
        setStatus(SyncStatus::unavailable(*m_blocked));
        return;
    }
    if (!m_client)
        return;
    if (m_accountUnknown)
        setStatus(unavailableStatus());
    else if (m_zone.startOvers().keepsStartingOver())
        setStatus(SyncStatus::failed(syncmessage::KeepsStartingOver));
    else if (m_sendProblem)
        setStatus(*m_sendProblem == syncmessage::NotAvailable ? unavailableStatus()
                                                              : SyncStatus::failed(*m_sendProblem));
    else if (m_fetchFailed)
        setStatus(unavailableStatus());
    else if (!m_persisted.unreadable.isEmpty())
        setStatus(SyncStatus::failed(syncmessage::Unreadable));
    else if (m_sending || m_fetching || hasPendingChanges() || m_zone.needsFullFetch() ||
             !m_lastCycleEnd.isValid())
        setStatus(SyncStatus::syncing());
    else
        setStatus(SyncStatus::upToDate(m_lastCycleEnd));
}

SyncStatus CloudSyncEngine::unavailableStatus() const
{
    if (const auto problem = m_client ? m_client->connectionProblem() : std::nullopt)
        return SyncStatus::failed(*problem);
    return SyncStatus::unavailable(syncmessage::NotAvailable);
}

void CloudSyncEngine::markUpToDate()
{
    m_lastCycleEnd = m_services.clock.now();
    refreshStatus();
}

void CloudSyncEngine::serverAnswered()
{
    // The server answers for the account's data: an account check that could not tell is
    // asked again now rather than after its wait.
    if (m_accountUnknown && !m_accountChecking)
        checkAccountStatus();
}

void CloudSyncEngine::start()
{
    if (m_client)
        return;
    if (!m_services.entitled) {
        m_blocked = syncmessage::NotSigned;
        refreshStatus();
        return;
    }
    if (m_services.makeRecordStore)
        m_client = m_services.makeRecordStore();
    if (!m_client) {
        m_blocked = syncmessage::NotAvailable;
        refreshStatus();
        return;
    }
    connect(m_client.get(), &RecordStore::accountChanged, this, &CloudSyncEngine::accountChanged);
    restorePending();
    m_blocked.reset();
    m_zone.setNeedsFullFetch(m_token.isEmpty());
    setStatus(SyncStatus::syncing());
    if (!m_persisted.serialization) {
        m_owner = m_client->accountIdentity();
        enqueueFullUpload();
    } else {
        checkStateOwner();
    }
    checkAccountStatus();
    m_services.scheduler.post(this, [this] { fetchChanges(); });
}

void CloudSyncEngine::stop()
{
    m_client.reset();
    m_sendTimer.cancel();
    m_pollTimer.cancel();
    m_startOverFetchTimer.cancel();
    m_zone.resetStartOvers();
    m_accountTimer.cancel();
    m_sending = m_fetching = m_fetchAgain = m_polling = m_accountChecking = false;
    m_sendBackoff.reset();
    m_fetchBackoff.reset();
    m_accountBackoff.reset();
    m_blocked.reset();
    m_accountUnknown = m_fetchFailed = false;
    m_sendProblem.reset();
    m_lastCycleEnd = {};
    setStatus(SyncStatus::off());
    forgetState();
    writeStateNow();
}

void CloudSyncEngine::forgetState()
{
    m_persisted = SyncEngineState{};
    m_serializationStale = false;
    clearPending();
    m_token.clear();
    m_owner = m_client ? m_client->accountIdentity() : QString();
    m_zone.forget();
    m_polling = false;
}

void CloudSyncEngine::checkStateOwner()
{
    const QString owner = m_client->accountIdentity();
    if (owner.isEmpty() || owner == m_owner)
        return;
    // The account file names another server, user or database (or the state is older than
    // this check): what the state knows is not about that one.
    m_owner = owner;
    startOver(QStringLiteral("the sync account changed"));
    writeStateNow();
}

void CloudSyncEngine::checkAccountStatus()
{
    m_accountTimer.cancel();
    if (!m_client)
        return;
    m_accountChecking = true;
    QPointer<CloudSyncEngine> self(this);
    RecordStore *client = m_client.get();
    client->accountStatus([self, client](CloudAccountStatus answer) {
        if (self && self->m_client.get() == client) {
            self->m_accountChecking = false;
            self->accountAnswered(answer);
        }
    });
}

void CloudSyncEngine::accountAnswered(CloudAccountStatus answer)
{
    switch (answer) {
    case CloudAccountStatus::Available:
        m_accountUnknown = false;
        m_accountBackoff.reset();
        break;
    case CloudAccountStatus::Restricted:
        m_blocked = syncmessage::Restricted;
        m_accountUnknown = false;
        break;
    case CloudAccountStatus::NoAccount:
        m_blocked = syncmessage::SignIn;
        m_accountUnknown = false;
        break;
    case CloudAccountStatus::CouldNotDetermine:
    case CloudAccountStatus::TemporarilyUnavailable:
    default:
        // Unreachable at start is no answer: ask again, like any request that could not pass.
        m_accountUnknown = true;
        m_accountTimer = m_services.scheduler.after(m_accountBackoff.next(), this,
                                                    [this] { checkAccountStatus(); });
        break;
    }
    refreshStatus();
}

void CloudSyncEngine::accountChanged(CloudAccountChange change)
{
    switch (change) {
    case CloudAccountChange::SignIn:
        enqueueFullUpload();
        m_blocked.reset();
        m_accountUnknown = false;
        setStatus(SyncStatus::syncing());
        break;
    case CloudAccountChange::SignOut:
        forgetState();
        writeStateNow();
        m_blocked = syncmessage::SignIn;
        refreshStatus();
        break;
    case CloudAccountChange::SwitchAccounts:
        forgetState();
        writeStateNow();
        enqueueFullUpload();
        break;
    }
}

void CloudSyncEngine::loadState()
{
    QFile file(stateFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (auto state = SyncEngineState::decode(file.readAll()))
        m_persisted = std::move(*state);
}

void CloudSyncEngine::saveState()
{
    // One write per turn, however many changes the turn made (a batch's answer touches the
    // state once per record). A crash loses at most what this turn changed.
    if (m_stateWritePosted)
        return;
    m_stateWritePosted = true;
    m_services.scheduler.post(this, [this] {
        if (m_stateWritePosted)
            writeStateLater();
    });
}

void CloudSyncEngine::stateUpdate()
{
    m_serializationStale = true;
    saveState();
}

void CloudSyncEngine::updateSerialization()
{
    if (!m_serializationStale)
        return;
    m_serializationStale = false;
    m_persisted.serialization = serializationOf(m_pending, m_livePending, zoneState());
}

CloudSyncEngine::ZoneState CloudSyncEngine::zoneState() const
{
    QJsonObject zone;
    m_zone.save(zone);
    return {m_token, m_owner, zone};
}

QJsonObject CloudSyncEngine::serializationOf(const QList<PendingChange> &pending,
                                             const QHash<QString, quint64> &live,
                                             const ZoneState &zone)
{
    QJsonArray changes;
    for (const PendingChange &change : pending) {
        const auto generation = live.constFind(change.name);
        if (generation == live.constEnd() || *generation != change.generation)
            continue;
        changes.append(QJsonObject{
            {change.isDelete ? QStringLiteral("delete") : QStringLiteral("save"), change.name}});
    }
    QJsonObject serialization = zone.zone;
    serialization.insert(QStringLiteral("token"), zone.token);
    serialization.insert(QStringLiteral("changes"), changes);
    if (!zone.owner.isEmpty())
        serialization.insert(QStringLiteral("account"), zone.owner);
    return serialization;
}

void CloudSyncEngine::writeStateLater()
{
    m_stateWritePosted = false;
    // One snapshot at a time waits for the store, so a long download keeps one copy of the
    // state, not one per page; what changes meanwhile goes with the next snapshot.
    if (m_stateWaitsForStore) {
        m_stateChangedWhileWaiting = true;
        return;
    }
    // The copies share their data; the worker builds the pending list's form, encodes and
    // writes, off the main thread. The engine's own serialization stays stale until a write
    // on this thread needs it.
    std::function<void(SyncEngineState &)> serialize;
    if (m_serializationStale) {
        serialize = [pending = m_pending, live = m_livePending,
                     zone = zoneState()](SyncEngineState &state) {
            state.serialization = serializationOf(pending, live, zone);
        };
    }
    writeSnapshotAfterStore(m_persisted, ++m_stateSequence, std::move(serialize));
}

void CloudSyncEngine::writeSnapshotAfterStore(const SyncEngineState &state, quint64 sequence,
                                              std::function<void(SyncEngineState &)> serialize)
{
    auto write = [this, state = SyncEngineState(state), sequence,
                  serialize = std::move(serialize)]() mutable {
        m_stateWaitsForStore = false;
        m_services.scheduler.background([writer = m_stateWriter, path = stateFilePath(), sequence,
                                         state = std::move(state), serialize]() mutable {
            if (serialize)
                serialize(state);
            writer->write(path, sequence, state);
        });
        if (std::exchange(m_stateChangedWhileWaiting, false))
            saveState();
    };
    if (!m_store) {
        write();
        return;
    }
    // The token and the known records describe what fetched pages brought: written before
    // the local data holds those records, a crash would leave them known but never fetched
    // again.
    m_stateWaitsForStore = true;
    m_store->whenLocalDataSaved(this, std::move(write));
}

void CloudSyncEngine::writeStateNow()
{
    m_stateWritePosted = false;
    m_stateChangedWhileWaiting = false;
    updateSerialization();
    m_stateWriter->write(stateFilePath(), ++m_stateSequence, m_persisted);
}

void CloudSyncEngine::restorePending()
{
    clearPending();
    if (!m_persisted.serialization)
        return;
    const QJsonObject &state = *m_persisted.serialization;
    m_token = state.value(QStringLiteral("token")).toString();
    m_owner = state.value(QStringLiteral("account")).toString();
    m_zone.load(state);
    for (const QJsonValue &entry : state.value(QStringLiteral("changes")).toArray()) {
        const QJsonObject change = entry.toObject();
        const bool isDelete = !change.value(QStringLiteral("save")).isString();
        const QString name =
            change.value(isDelete ? QStringLiteral("delete") : QStringLiteral("save")).toString();
        // A name that does not parse could never be sent, and would keep the queue (and the
        // status) busy for good.
        if (SyncKey::parseRecordName(name))
            addPending(isDelete, name);
    }
}

bool CloudSyncEngine::isPending(const PendingChange &change) const
{
    const auto live = m_livePending.constFind(change.name);
    return live != m_livePending.constEnd() && *live == change.generation;
}

void CloudSyncEngine::clearPending()
{
    m_deferred.clear();
    m_pending.clear();
    m_livePending.clear();
    m_deadPending = 0;
}

void CloudSyncEngine::addPending(bool isDelete, const QString &name)
{
    // A name queued again moves to the end; its earlier entry is dead.
    if (m_livePending.contains(name))
        ++m_deadPending;
    m_pending.append({isDelete, name, ++m_generation});
    m_livePending.insert(name, m_generation);
}

void CloudSyncEngine::removePending(const QString &name, std::optional<quint64> generation)
{
    const auto live = m_livePending.find(name);
    if (live == m_livePending.end() || (generation && *live != *generation))
        return;
    m_livePending.erase(live);
    m_deferred.remove(name);
    // Dead entries are dropped in one pass once they outnumber the live ones, so removing a
    // change costs constant time on average, even with tens of thousands pending.
    if (++m_deadPending > 64 && m_deadPending > m_livePending.size()) {
        m_pending.removeIf([this](const PendingChange &change) { return !isPending(change); });
        m_deadPending = 0;
    }
}

QStringList CloudSyncEngine::pendingSaves() const
{
    QStringList names;
    for (const PendingChange &change : m_pending) {
        if (!change.isDelete && isPending(change))
            names.append(change.name);
    }
    return names;
}

QStringList CloudSyncEngine::pendingDeletes() const
{
    QStringList names;
    for (const PendingChange &change : m_pending) {
        if (change.isDelete && isPending(change))
            names.append(change.name);
    }
    return names;
}

void CloudSyncEngine::enqueueSaves(const QList<SyncKey> &keys)
{
    if (!m_client || keys.isEmpty())
        return;
    for (const SyncKey &key : keys) {
        // Made again here (the same content makes the same id).
        m_persisted.deletions.remove(key.recordName());
        addPending(false, key.recordName());
    }
    stateUpdate();
    scheduleSend();
    refreshStatus();
}

void CloudSyncEngine::enqueueDeletes(const QList<SyncKey> &keys)
{
    if (!m_client || keys.isEmpty())
        return;
    for (const SyncKey &key : keys) {
        addPending(true, key.recordName());
        rememberDeletion(key.recordName());
        m_persisted.forget(key.recordName());
    }
    stateUpdate();
    scheduleSend();
    refreshStatus();
}

void CloudSyncEngine::enqueueFullUpload()
{
    if (!m_client || !m_store)
        return;
    m_zone.queueFullUpload();
    for (const SyncKey &key : m_store->allKeys()) {
        if (key.entity == SyncEntity::Clip) {
            const auto clip = m_store->syncClip(key.id);
            if (clip && !m_store->isPinned(key.id) && isExpired(clip->lastUsedAt))
                continue;
        }
        addPending(false, key.recordName());
    }
    stateUpdate();
    scheduleSend();
    refreshStatus();
}

bool CloudSyncEngine::isExpired(const QDateTime &lastUsed) const
{
    return lastUsed.msecsTo(m_services.clock.now()) > ExpirySeconds * 1000;
}

// Sending

void CloudSyncEngine::scheduleSend(std::chrono::milliseconds delay, bool backoff)
{
    if (!m_client || m_sending)
        return;
    // Nothing goes before a start-over's wait ends.
    if (const auto wait = startOverWait(); wait && *wait > delay) {
        delay = *wait;
        backoff = true;
    }
    const QDateTime due = m_services.clock.now().addMSecs(delay.count());
    if (m_sendTimer.isActive()) {
        // A wait for an unreachable server holds; a wait for one deferred record does not
        // hold back a new change.
        const bool tooSoon = startOverWait() && m_sendTimerDue < m_zone.startOvers().waitEnds();
        if (!tooSoon && (m_sendTimerIsBackoff || m_sendTimerDue <= due))
            return;
        m_sendTimer.cancel();
    }
    m_sendTimerDue = due;
    m_sendTimerIsBackoff = backoff;
    m_sendTimer = m_services.scheduler.after(delay, this, [this] { sendCycle(); });
}

bool CloudSyncEngine::isDeferred(const QString &name) const
{
    const auto deferred = m_deferred.constFind(name);
    return deferred != m_deferred.constEnd() && deferred->notBefore > m_services.clock.now();
}

std::optional<QDateTime> CloudSyncEngine::nextSendTime() const
{
    if (m_zone.mustMakeZone())
        return m_services.clock.now();
    std::optional<QDateTime> earliest;
    for (auto it = m_livePending.constBegin(); it != m_livePending.constEnd(); ++it) {
        const auto deferred = m_deferred.constFind(it.key());
        if (deferred == m_deferred.constEnd())
            return m_services.clock.now();
        if (!earliest || deferred->notBefore < *earliest)
            earliest = deferred->notBefore;
    }
    return earliest;
}

std::optional<QString> CloudSyncEngine::deferredProblem() const
{
    for (auto it = m_deferred.constBegin(); it != m_deferred.constEnd(); ++it) {
        if (m_livePending.contains(it.key()))
            return it->problem;
    }
    return std::nullopt;
}

void CloudSyncEngine::sendCycle()
{
    if (!m_client || m_sending || (m_livePending.isEmpty() && !m_zone.mustMakeZone()))
        return;
    m_sending = true;
    m_batchesThisCycle = 0;
    m_cycleTransient.reset();
    m_cycleRefusal.reset();
    m_batchHadTransientFailure = false;
    refreshStatus();
    if (m_zone.mustMakeZone()) {
        sendAfterZoneCheck();
        return;
    }
    // Nothing is written into a zone other than the one the state knows.
    checkZone([this](std::optional<CloudError> error) {
        if (error)
            zoneFailed(*error);
        else if (startOverWait())
            pauseSendForStartOver();
        else
            sendAfterZoneCheck();
    });
}

void CloudSyncEngine::sendBatch()
{
    // A record goes only once the local data holding it is on disk: after a crash before
    // that, the server would hold a clip under an id this machine no longer knows, and the
    // next start would capture the same clipboard again under a new one.
    if (m_store && !m_store->isLocalDataSaved()) {
        RecordStore *client = m_client.get();
        m_store->whenLocalDataSaved(this, [this, client] {
            if (m_client.get() == client && m_sending)
                sendSavedBatch();
        });
        return;
    }
    sendSavedBatch();
}

void CloudSyncEngine::sendSavedBatch()
{
    m_batchHadTransientFailure = false;
    m_serverAskedWait.reset();
    QList<CloudRecord> saves;
    QStringList deletes;
    QHash<QString, quint64> generations;
    const QList<PendingChange> pending = m_pending;
    qint64 assetBytes = 0;
    for (const PendingChange &change : pending) {
        if (saves.size() + deletes.size() >= BatchSize || assetBytes >= MaxBatchAssetBytes)
            break;
        if (!isPending(change) || isDeferred(change.name))
            continue;
        if (change.isDelete) {
            deletes.append(change.name);
            generations.insert(change.name, change.generation);
            continue;
        }
        // Building may drop the change (the record is gone or expired).
        if (auto record = makeRecord(change.name)) {
            for (const QByteArray &asset : std::as_const(record->assets))
                assetBytes += asset.size();
            saves.append(std::move(*record));
            generations.insert(change.name, change.generation);
        }
    }
    if (saves.isEmpty() && deletes.isEmpty()) {
        stateUpdate();
        endSend();
        return;
    }
    ++m_batchesThisCycle;
    RecordStore *client = m_client.get();
    client->modifyRecords(ZoneName, saves, deletes,
                          [this, client, generations](const RecordSaveOutcome &outcome) {
                              if (m_client.get() == client)
                                  batchAnswered(outcome, generations);
                          });
}

void CloudSyncEngine::batchAnswered(const RecordSaveOutcome &outcome,
                                    const QHash<QString, quint64> &generations)
{
    // What this machine saved opens here, whatever an earlier fetch found of it (its own copy
    // sealed with a passphrase since put right).
    for (const CloudRecord &saved : outcome.saved)
        m_persisted.unreadable.remove(saved.name);
    const bool progress = handleSentChanges(outcome, generations);
    if (!m_batchHadTransientFailure)
        m_sendBackoff.reset();
    // Records that could not pass went to the back of the queue: the others go on, and the
    // cycle ends with a batch in which nothing passed.
    if (progress)
        serverAnswered();
    const std::optional<QDateTime> next = nextSendTime();
    if (progress && m_batchesThisCycle < MaxBatchesPerCycle && !m_zone.mustMakeZone() && next &&
        *next <= m_services.clock.now()) {
        m_services.scheduler.post(this, [this] {
            if (m_sending)
                sendBatch();
        });
        return;
    }
    endSend();
}

void CloudSyncEngine::endSend()
{
    m_sending = false;
    QDir(outboxPath()).removeRecursively();
    // What still keeps changes waiting: the last batch's failure, else a refusal this cycle met,
    // else a record waiting for its size.
    m_sendProblem = m_batchHadTransientFailure ? m_cycleTransient : std::nullopt;
    if (!m_sendProblem)
        m_sendProblem = m_cycleRefusal ? m_cycleRefusal : deferredProblem();
    if (m_batchHadTransientFailure)
        refreshStatus();
    else
        markUpToDate();
    writeCheckpoint();
    const std::optional<QDateTime> next = nextSendTime();
    if (!next)
        return;
    if (m_batchHadTransientFailure)
        scheduleSend(m_sendBackoff.next(m_serverAskedWait), true);
    else if (*next > m_services.clock.now())
        scheduleSend(std::chrono::milliseconds(m_services.clock.now().msecsTo(*next)));
    else
        scheduleSend(m_batchesThisCycle >= MaxBatchesPerCycle ? BusyCycleDelay : SendDelay);
}

CloudRecord CloudSyncEngine::recordFromSystemFields(const QString &name, SyncEntity entity) const
{
    CloudRecord record;
    record.name = name;
    record.type = syncRecordType(entity);
    const auto stored = m_persisted.systemFields.constFind(name);
    if (stored == m_persisted.systemFields.constEnd())
        return record;
    const QJsonObject fields = QJsonDocument::fromJson(*stored).object();
    if (fields.value(QStringLiteral("tag")).isString())
        record.changeTag = fields.value(QStringLiteral("tag")).toString();
    return record;
}

std::optional<CloudRecord> CloudSyncEngine::makeRecord(const QString &name)
{
    if (!m_store)
        return std::nullopt;
    const auto key = SyncKey::parseRecordName(name);
    if (!key)
        return std::nullopt;
    CloudRecord record = recordFromSystemFields(name, key->entity);
    switch (key->entity) {
    case SyncEntity::Pinboard: {
        const auto pinboard = m_store->syncPinboard(key->id);
        if (!pinboard) {
            removePending(name);
            return std::nullopt;
        }
        pinboard->writeRecord(record);
        return record;
    }
    case SyncEntity::Snippet: {
        const auto snippet = m_store->syncSnippet(key->id);
        if (!snippet) {
            removePending(name);
            return std::nullopt;
        }
        snippet->writeRecord(record);
        return record;
    }
    case SyncEntity::Clip:
        break;
    }
    const auto clip = m_store->syncClip(key->id);
    if (!clip || (!m_store->isPinned(key->id) && isExpired(clip->lastUsedAt))) {
        removePending(name);
        return std::nullopt;
    }
    clip->writeRecord(record);
    if (clip->type == SyncClipType::Image && !m_persisted.uploadedImages.contains(name) &&
        !attachImageAsset(key->id, record)) {
        removePending(name);
        return std::nullopt;
    }
    const auto rtf = m_store->richTextData(key->id);
    if (rtf && rtf->size() <= MaxRichTextBytes)
        record.encrypted.insert(QStringLiteral("richText"), CloudRecord::bytesValue(*rtf));
    else
        record.encrypted.insert(QStringLiteral("richText"), QJsonValue::Null);
    return record;
}

bool CloudSyncEngine::attachImageAsset(const QUuid &id, CloudRecord &record)
{
    if (!m_store)
        return true;
    const auto bytes = m_store->imageData(id);
    if (!bytes)
        return true;
    if (bytes->size() > MaxImageBytes) {
        // Without its picture the record would reach the other machines as an empty image
        // item: it stays here, and the user is told.
        logLine(QStringLiteral("[Sync] %1 stays on this computer: its image (%2) is larger "
                               "than the %3 sync carries")
                    .arg(record.name, sizeForPeople(bytes->size()),
                         QStringLiteral("%1 MiB").arg(MaxImageBytes / MiB)));
        m_cycleRefusal = syncmessage::imageStaysHere(sizeForPeople(bytes->size()));
        return false;
    }
    StoragePaths::ensurePrivateDir(outboxPath());
    if (!writeFileAtomically(QDir(outboxPath()).filePath(uuidString(id)), *bytes))
        return true;
    record.assets.insert(QStringLiteral("image"), *bytes);
    record.fields.insert(QStringLiteral("imageOmitted"), 0);
    return true;
}

bool CloudSyncEngine::handleSentChanges(const RecordSaveOutcome &outcome,
                                        const QHash<QString, quint64> &generations)
{
    if (!outcome.saved.isEmpty() || !outcome.deleted.isEmpty())
        m_zone.checkpointDue();
    bool progress = handleSaved(outcome.saved, generations);
    SaveFailures failures;
    progress |= handleFailedSaves(outcome.failed, generations, failures);
    QStringList deleteAgain;
    progress |= handleFailedDeletes(outcome.failedDeletes, generations, deleteAgain);
    for (const QString &name : outcome.deleted) {
        progress = true;
        m_persisted.forget(name);
        const auto generation = generations.constFind(name);
        if (generation != generations.constEnd())
            removePending(name, *generation);
    }
    deliverRemoteChanges(failures.conflicts);
    for (const QString &name : std::as_const(failures.saveAgain))
        addPending(false, name);
    for (const QString &name : std::as_const(deleteAgain))
        addPending(true, name);
    // Behind the others, so one record the server keeps failing does not hold them up.
    if (progress) {
        for (const QString &name : std::as_const(failures.waiting))
            addPending(false, name);
    }
    stateUpdate();
    return progress;
}

bool CloudSyncEngine::handleSaved(const QList<CloudRecord> &savedRecords,
                                  const QHash<QString, quint64> &generations)
{
    for (const CloudRecord &saved : savedRecords) {
        m_persisted.systemFields.insert(saved.name, archiveSystemFields(saved));
        m_deferred.remove(saved.name);
        removePending(saved.name, generations.value(saved.name));
        const auto key = SyncKey::parseRecordName(saved.name);
        if (!key)
            continue;
        if (key->entity == SyncEntity::Pinboard) {
            if (const auto pinboard = SyncPinboard::readRecord(saved))
                m_persisted.pinboardBases.insert(saved.name, pinboard->clipIDs);
            else
                m_persisted.pinboardBases.remove(saved.name);
        } else if (key->entity == SyncEntity::Clip) {
            if (saved.assets.contains(QStringLiteral("image")))
                m_persisted.uploadedImages.insert(saved.name);
            if (const auto date = dateFromJson(saved.fields.value(QStringLiteral("lastUsedAt"))))
                m_persisted.clipDates.insert(saved.name, *date);
            else
                m_persisted.clipDates.remove(saved.name);
        }
    }
    return !savedRecords.isEmpty();
}

bool CloudSyncEngine::handleFailedSaves(const QList<FailedRecordSave> &failures,
                                        const QHash<QString, quint64> &generations,
                                        SaveFailures &out)
{
    bool progress = false;
    for (const FailedRecordSave &failure : failures) {
        const CloudErrorCode code = failure.error.code;
        if (isTooLarge(code)) {
            Deferred &deferred = m_deferred[failure.name];
            const auto asked =
                failure.error.retryAfter
                    ? std::optional<std::chrono::milliseconds>(*failure.error.retryAfter)
                    : std::nullopt;
            deferred.notBefore =
                m_services.clock.now().addMSecs(deferred.backoff.next(asked).count());
            deferred.problem = syncmessage::tooLarge(failure.error.description);
            continue;
        }
        if (isRefusal(code)) {
            progress = true;
            logLine(QStringLiteral("[Sync] save failed for %1: %2")
                        .arg(failure.name, failure.error.description));
            removePending(failure.name, generations.value(failure.name));
            m_cycleRefusal = syncmessage::refused(failure.error.description);
            continue;
        }
        switch (code) {
        case CloudErrorCode::UnknownItem:
            progress = true;
            m_persisted.systemFields.remove(failure.name);
            out.saveAgain.append(failure.name);
            continue;
        case CloudErrorCode::ServerRecordChanged:
            if (!failure.serverRecord)
                break; // the next fetch brings the server's record; until then it waits
            progress = true;
            collectFetchedRecord(*failure.serverRecord, out.conflicts);
            out.saveAgain.append(failure.name);
            continue;
        case CloudErrorCode::ZoneNotFound:
        case CloudErrorCode::UserDeletedZone:
            // Whatever else the zone held is gone too: everything goes again, with this.
            progress = true;
            zoneGone();
            out.saveAgain.append(failure.name);
            continue;
        default:
            break;
        }
        // Anything else may pass later: the change stays pending and is retried after the
        // growing wait.
        noteTransientFailure(failure.error);
        const auto generation = generations.constFind(failure.name);
        if (generation != generations.constEnd() && isPending({false, failure.name, *generation}))
            out.waiting.append(failure.name);
    }
    return progress;
}

bool CloudSyncEngine::handleFailedDeletes(const QList<FailedRecordSave> &failures,
                                          const QHash<QString, quint64> &generations,
                                          QStringList &deleteAgain)
{
    bool progress = false;
    for (const FailedRecordSave &failure : failures) {
        const auto generation = generations.constFind(failure.name);
        const bool live =
            generation != generations.constEnd() && isPending({true, failure.name, *generation});
        const CloudErrorCode code = failure.error.code;
        if (isRefusal(code)) {
            progress = true;
            logLine(QStringLiteral("[Sync] delete failed for %1: %2")
                        .arg(failure.name, failure.error.description));
            removePending(failure.name, generations.value(failure.name));
            m_cycleRefusal = syncmessage::refused(failure.error.description);
            continue;
        }
        if (code == CloudErrorCode::UnknownItem || code == CloudErrorCode::ZoneNotFound ||
            code == CloudErrorCode::UserDeletedZone) {
            // Nothing left to delete; but a zone that is gone took the other records with it.
            if (code != CloudErrorCode::UnknownItem)
                zoneGone();
            progress = true;
            m_persisted.forget(failure.name);
            removePending(failure.name, generations.value(failure.name));
            continue;
        }
        if (code == CloudErrorCode::ServerRecordChanged) {
            // The document changed between looking up its revision and deleting it.
            progress = true;
            if (live)
                deleteAgain.append(failure.name);
            continue;
        }
        noteTransientFailure(failure.error);
    }
    return progress;
}

// Receiving

void CloudSyncEngine::fetchChanges()
{
    if (!m_client)
        return;
    if (m_fetching) {
        m_fetchAgain = true;
        return;
    }
    // A start-over fetches from the start once its wait ended.
    if (const auto wait = startOverWait()) {
        if (!m_startOverFetchTimer.isActive())
            m_startOverFetchTimer =
                m_services.scheduler.after(*wait, this, [this] { fetchChanges(); });
        return;
    }
    m_fetching = true;
    m_fetchAgain = false;
    refreshStatus();
    // Changes are fetched only from the zone the state knows.
    checkZone([this](std::optional<CloudError> error) {
        if (!error && startOverWait()) {
            m_fetching = false;
            refreshStatus();
            fetchChanges();
            return;
        }
        if (!error) {
            fetchPage();
            return;
        }
        m_fetching = false;
        m_fetchFailed = true;
        refreshStatus();
        retryFetchLater(*error);
    });
}

void CloudSyncEngine::fetchPage()
{
    RecordStore *client = m_client.get();
    const quint64 epoch = m_zone.epoch();
    client->fetchChanges(
        ZoneName, m_token, [this, client, epoch](const FetchedRecordChanges &page) {
            if (m_client.get() != client)
                return;
            if (epoch != m_zone.epoch()) {
                // The state started over meanwhile: this page is about the zone as
                // it was.
                m_fetching = false;
                fetchChanges();
                return;
            }
            if (page.error) {
                if (page.error->code == CloudErrorCode::ZoneNotFound)
                    zoneGone();
                m_fetching = false;
                if (page.error->code != CloudErrorCode::ZoneNotFound) {
                    m_fetchFailed = true;
                    refreshStatus();
                    retryFetchLater(*page.error);
                    return;
                }
                m_fetchFailed = false;
                m_fetchBackoff.reset();
                serverAnswered();
                markUpToDate();
                startLongPoll();
                return;
            }
            m_fetchFailed = false;
            m_fetchBackoff.reset();
            serverAnswered();
            if (keyChanged()) {
                m_fetching = false;
                fetchChanges();
                return;
            }
            handleFetchedZoneChanges(page.records, page.deletedNames, page.unreadableNames);
            if (page.token != m_token)
                m_zone.checkpointDue();
            m_token = page.token;
            stateUpdate();
            if (page.moreComing) {
                fetchPage();
                return;
            }
            finishFetch();
        });
}

void CloudSyncEngine::finishFetch()
{
    expireOldClips();
    m_fetching = false;
    // After a row of start-overs, one more look soon tells whether the zone holds now.
    if (m_zone.fetchedFromStart())
        m_startOverFetchTimer =
            m_services.scheduler.after(PollRetryDelay, this, [this] { fetchChanges(); });
    markUpToDate();
    if (m_fetchAgain) {
        fetchChanges();
        return;
    }
    startLongPoll();
    scheduleSend();
    writeCheckpoint();
}

void CloudSyncEngine::startLongPoll()
{
    if (!m_client || m_polling || m_fetching)
        return;
    m_polling = true;
    RecordStore *client = m_client.get();
    const quint64 epoch = m_zone.epoch();
    client->waitForChanges(ZoneName, m_token, [this, client, epoch](bool changed) {
        if (m_client.get() != client || epoch != m_zone.epoch())
            return;
        m_polling = false;
        if (changed) {
            fetchChanges();
            return;
        }
        // The poll timed out or failed (it cannot say which): a fetch a moment later tells,
        // and backs off when the server is unreachable.
        m_pollTimer = m_services.scheduler.after(PollRetryDelay, this, [this] { fetchChanges(); });
    });
}

void CloudSyncEngine::retryFetchLater(const CloudError &error)
{
    const std::chrono::milliseconds wait = m_fetchBackoff.next(
        error.retryAfter ? std::optional<std::chrono::milliseconds>(*error.retryAfter)
                         : std::nullopt);
    m_pollTimer = m_services.scheduler.after(wait, this, [this] { fetchChanges(); });
}

void CloudSyncEngine::handleFetchedZoneChanges(const QList<CloudRecord> &records,
                                               const QStringList &deletions,
                                               const QStringList &unreadable)
{
    RemoteChanges changes;
    bool deleteAgain = false;
    for (const CloudRecord &record : records) {
        // Our own latest save coming back through the feed holds nothing new.
        if (!record.changeTag.isEmpty() &&
            recordFromSystemFields(record.name, SyncEntity::Clip).changeTag == record.changeTag)
            continue;
        deleteAgain |= !collectFetchedRecord(record, changes);
    }
    // Kept, so the machine says it is short of them, and they are fetched again with another
    // key (keyChanged()).
    for (const QString &name : unreadable)
        m_persisted.unreadable.insert(name);
    if (deleteAgain) {
        stateUpdate();
        scheduleSend();
    }
    for (const QString &name : deletions) {
        const auto key = SyncKey::parseRecordName(name);
        if (!key)
            continue;
        changes.deleted.append(*key);
        rememberDeletion(key->recordName());
        m_persisted.forget(key->recordName());
    }
    deliverRemoteChanges(changes);
}

bool CloudSyncEngine::collectFetchedRecord(const CloudRecord &record, RemoteChanges &changes)
{
    const auto key = SyncKey::parseRecordName(record.name);
    if (!key)
        return true;
    if (isDeletedCopy(record))
        return false;
    m_persisted.unreadable.remove(record.name);
    m_persisted.systemFields.insert(record.name, archiveSystemFields(record));
    switch (key->entity) {
    case SyncEntity::Pinboard:
        if (const auto pinboard = SyncPinboard::readRecord(record)) {
            std::optional<QList<QUuid>> ancestor;
            if (m_persisted.pinboardBases.contains(record.name))
                ancestor = m_persisted.pinboardBases.value(record.name);
            changes.pinboards.append({*pinboard, ancestor});
        }
        return true;
    case SyncEntity::Snippet:
        if (const auto snippet = SyncSnippet::readRecord(record))
            changes.snippets.append(*snippet);
        return true;
    case SyncEntity::Clip:
        break;
    }
    const auto clip = SyncClip::readRecord(record);
    if (!clip)
        return true;
    RemoteChanges::Clip change{*clip, std::nullopt, std::nullopt};
    const auto image = record.assets.constFind(QStringLiteral("image"));
    if (image != record.assets.constEnd()) {
        change.imageData = *image;
        m_persisted.uploadedImages.insert(record.name);
    }
    change.richText =
        CloudRecord::bytesFromValue(record.encrypted.value(QStringLiteral("richText")));
    m_persisted.clipDates.insert(record.name, clip->lastUsedAt);
    changes.clips.append(change);
    return true;
}

void CloudSyncEngine::deliverRemoteChanges(const RemoteChanges &changes)
{
    if (changes.isEmpty()) {
        saveState();
        return;
    }
    if (m_store)
        m_store->applyRemoteChanges(changes);
    for (const RemoteChanges::Pinboard &change : changes.pinboards) {
        const QString name = SyncKey{SyncEntity::Pinboard, change.pinboard.id}.recordName();
        const auto merged = m_store ? m_store->syncPinboard(change.pinboard.id) : std::nullopt;
        if (merged)
            m_persisted.pinboardBases.insert(name, merged->clipIDs);
        else
            m_persisted.pinboardBases.remove(name);
    }
    saveState();
}

void CloudSyncEngine::expireOldClips()
{
    if (m_hasExpiredThisLaunch || !m_client || !m_store)
        return;
    m_hasExpiredThisLaunch = true;
    // A copy older than this would be expired anyway.
    m_persisted.deletions.removeIf(
        [this](const auto &deletion) { return isExpired(deletion.value().at); });
    QStringList expired;
    for (auto it = m_persisted.clipDates.begin(); it != m_persisted.clipDates.end(); ++it) {
        const auto key = SyncKey::parseRecordName(it.key());
        if (!key)
            continue;
        const auto clip = m_store->syncClip(key->id);
        const QDateTime lastUsed = clip ? clip->lastUsedAt : it.value();
        if (m_store->isPinned(key->id))
            continue;
        if (isExpired(lastUsed))
            expired.append(key->recordName());
    }
    if (expired.isEmpty())
        return;
    for (const QString &name : expired)
        addPending(true, name);
    stateUpdate();
}

bool CloudSyncEngine::keyChanged()
{
    const QString key = m_client->keyIdentity();
    if (key.isEmpty() || key == m_persisted.keyIdentity)
        return false;
    const bool another = !m_persisted.keyIdentity.isEmpty();
    m_persisted.keyIdentity = key;
    stateUpdate();
    if (!another)
        return false;
    // The passphrase changed (a wrong one put right, say): what was skipped as unreadable
    // opens now, and what this machine sealed with the old key opens on no other machine.
    // Everything is fetched from the start and every local record sent again, images too,
    // over the change tags this machine knows.
    logLine(QStringLiteral("[Sync] The passphrase changed: fetching everything again and "
                           "sending this machine's items again, sealed with it"));
    m_token.clear();
    m_zone.setNeedsFullFetch(true);
    m_persisted.unreadable.clear();
    m_persisted.uploadedImages.clear();
    if (m_store) {
        for (const SyncKey &record : m_store->allKeys()) {
            if (record.entity == SyncEntity::Clip) {
                const auto clip = m_store->syncClip(record.id);
                if (clip && !m_store->isPinned(record.id) && isExpired(clip->lastUsedAt))
                    continue;
            }
            addPending(false, record.recordName());
        }
    }
    scheduleSend();
    refreshStatus();
    return true;
}

} // namespace sw
