/*
 * Joins the local history, pinboards and snippets to the cloud engine. Local changes start a short
 * timer, after which signatures show which records differ and their keys go to the engine;
 * deletions are passed on directly by id. The engine reads records back through the store methods
 * and hands fetched ones to applyRemoteChanges, which merges them and sends back whatever differs
 * from the remote version. Dates, devices and hashes that the local items do not carry live in
 * m_meta, saved as meta.json. While m_isApplyingRemote is set, changes made by the merge are not
 * pushed as local ones.
 */
#include "sync/SyncCoordinator.h"

#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "platform/AtomicFile.h"
#include "platform/BlobFile.h"
#include "platform/Clock.h"
#include "platform/IdKey.h"
#include "platform/Log.h"
#include "platform/StoragePaths.h"
#include "sync/ClipConversion.h"
#include "sync/CloudSyncEngine.h"
#include "sync/ContentHash.h"
#include "sync/MergeRules.h"
#include "sync/SyncDate.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace sw {

namespace {

QPointer<SyncCoordinator> &sharedCoordinator()
{
    // The QPointer turns null when the coordinator is destroyed, so shared() gives null instead of
    // a dangling pointer.
    static QPointer<SyncCoordinator> coordinator;
    return coordinator;
}

SyncKey clipKey(const QUuid &id)
{
    return {SyncEntity::Clip, id};
}

} // namespace

// The order matters: the directory exists and the meta is loaded before sync can start, because
// start() fills gaps in the meta and saves it. The signature seed is random for each coordinator,
// so signatures mean something only within its lifetime and are never saved.
SyncCoordinator::SyncCoordinator(const SyncCoordinatorServices &services, QObject *parent)
    : CloudSyncStore(parent)
    , m_services(services)
    , m_snippets(services.snippets)
    , m_signatureSeed(size_t(QRandomGenerator::global()->generate64()))
{
    if (m_services.deviceName.isEmpty())
        m_services.deviceName = QStringLiteral("Mac");
    StoragePaths::ensurePrivateDir(m_services.directory);
    loadMeta();
    sharedCoordinator() = this;
    installHooks();

    connect(&m_services.clipboard, &ClipboardManager::historyChanged, this,
            &SyncCoordinator::scheduleLocalPush);
    connect(&m_services.pinboards, &PinboardManager::pinboardsChanged, this,
            &SyncCoordinator::scheduleLocalPush);
    connect(&m_services.clipboard, &ClipboardManager::itemDeleted, this,
            &SyncCoordinator::noteLocalDeletion);
    connect(&m_services.settings, &SettingsManager::syncEnabledChanged, this,
            &SyncCoordinator::syncSettingChanged);
    // Sync starts from the whole history: while a large one loads, it starts once it is there
    // (turning sync on meanwhile starts it at once, waiting for the load).
    if (m_services.clipboard.isLoading()) {
        // The setting is read when the load ends, not now. If sync was turned on in the meantime,
        // syncSettingChanged sees the same value and does nothing.
        connect(
            &m_services.clipboard, &ClipboardManager::historyLoaded, this,
            [this] { syncSettingChanged(m_services.settings.syncEnabled()); },
            Qt::SingleShotConnection);
    } else {
        syncSettingChanged(m_services.settings.syncEnabled());
    }
}

SyncCoordinator::~SyncCoordinator()
{
    m_pushTimer.cancel();
    // The engine's last state write asks about the history, while this is still whole.
    m_engine.reset();
}

SyncCoordinator *SyncCoordinator::shared()
{
    return sharedCoordinator();
}

QString SyncCoordinator::metaFilePath() const
{
    return QDir(m_services.directory).filePath(QStringLiteral("meta.json"));
}

// Setting the access schedules no push by itself. Snippets that disappear from the signatures this
// way are not taken as deleted, since only snippetsDeleted reports that.
void SyncCoordinator::setSnippetAccess(SnippetAccess access)
{
    m_snippets = std::move(access);
}

void SyncCoordinator::snippetsChanged()
{
    scheduleLocalPush();
}

// Deletions need explicit ids, because comparing signatures never reports a key that is gone.
void SyncCoordinator::snippetsDeleted(const QList<QUuid> &ids)
{
    QList<SyncKey> keys;
    for (const QUuid &id : ids)
        keys.append({SyncEntity::Snippet, id});
    pushLocalDeletions(keys);
}

void SyncCoordinator::setStatus(const SyncStatus &status)
{
    if (m_status == status)
        return;
    m_status = status;
    // The start-over mark lasts only while the status is Syncing; a change to another kind clears
    // it before listeners hear of it.
    if (m_status.kind != SyncStatus::Kind::Syncing)
        m_startingOver = false;
    Q_EMIT statusChanged(m_status);
}

void SyncCoordinator::installHooks()
{
    // The hooks live in the managers and are not taken out by the destructor, so they check this
    // pointer before touching the coordinator.
    QPointer<SyncCoordinator> self(this);
    // The handler already installed is kept and runs first, even once the coordinator is gone.
    auto previous = std::move(m_services.clipboard.onItemsPurged);
    m_services.clipboard.onItemsPurged = [self, previous](const QList<QUuid> &ids) {
        if (previous)
            previous(ids);
        if (!self)
            return;
        QList<SyncKey> keys;
        for (const QUuid &id : ids)
            keys.append(clipKey(id));
        self->pushLocalDeletions(keys);
    };
    m_services.pinboards.onPinboardsDeleted = [self](const QList<QUuid> &ids) {
        if (!self)
            return;
        QList<SyncKey> keys;
        for (const QUuid &id : ids)
            keys.append({SyncEntity::Pinboard, id});
        self->pushLocalDeletions(keys);
    };
}

void SyncCoordinator::syncSettingChanged(bool enabled)
{
    if (m_lastSetting == enabled)
        return;
    m_lastSetting = enabled;
    if (enabled)
        start();
    else
        stop();
}

// Builds the engine, takes the baseline and only then lets local changes through. It does nothing
// while an engine exists, even a stopped one; stop() has to release it first.
void SyncCoordinator::start()
{
    if (m_engine)
        return;
    SyncEngineServices engineServices{m_services.scheduler, m_services.clock,
                                      m_services.makeRecordStore, m_services.entitled};
    m_engine = std::make_unique<CloudSyncEngine>(this, m_services.directory, engineServices);
    connect(m_engine.get(), &CloudSyncEngine::statusChanged, this, &SyncCoordinator::setStatus);
    connect(m_engine.get(), &CloudSyncEngine::startingOver, this, [this] {
        m_startingOver = true;
        Q_EMIT startingOver();
    });
    // The signal was connected after the engine was built, so the status it has by now is copied
    // by hand.
    setStatus(m_engine->status());
    backfillMeta();
    // What is here now becomes the baseline, so the push scheduled below finds only changes made
    // after this point. It is taken before the engine starts, so changes made during the start
    // still count.
    m_tracker.signatures = computeSignatures();
    m_engine->start();
    // scheduleLocalPush ignores calls until this is set; the explicit call at the end picks up
    // changes signalled earlier.
    m_running = true;
    sendDeletionsLeftBehind();
    scheduleLocalPush();
}

void SyncCoordinator::noteLocalDeletion(const QUuid &id)
{
    // Only a clip sync knows of has a record to delete (file items never do).
    if (!m_running || m_isApplyingRemote || !m_meta.clips.contains(id))
        return;
    // Saved at once so that a quit before the deletion reaches the engine does not lose it. The
    // entry in m_meta.clips stays until pushLocalDeletions, and forgetUndoneDeletions drops this
    // note if the clip comes back.
    m_meta.deletedClips.insert(id, m_services.clock.now());
    saveMeta();
}

// A noted clip that is in the history again was restored, so its note goes. With notes for A and B
// and only A back, A is forgotten and B stays. The result says whether the meta changed; saving is
// left to the caller.
bool SyncCoordinator::forgetUndoneDeletions()
{
    if (m_meta.deletedClips.isEmpty())
        return false;
    IdSet inHistory;
    for (const ClipboardItem &item : m_services.clipboard.history()) {
        if (m_meta.deletedClips.contains(item.id))
            inHistory.insert(item.id);
    }
    for (const QUuid &id : std::as_const(inHistory))
        m_meta.deletedClips.remove(id);
    return !inHistory.isEmpty();
}

// Sends noted deletions that the engine's saved state does not hold yet. Restored clips are taken
// out first, or their records would be deleted on the server. Without a running engine the
// remaining notes are kept for a later start.
void SyncCoordinator::sendDeletionsLeftBehind()
{
    bool changed = forgetUndoneDeletions();
    if (m_meta.deletedClips.isEmpty() || !m_engine || !m_engine->isRunning()) {
        if (changed)
            saveMeta();
        return;
    }
    const QStringList pendingList = m_engine->pendingDeletes();
    const QSet<QString> pending(pendingList.begin(), pendingList.end());
    QList<SyncKey> keys;
    // Suppose A is among the pending deletes, B has no system fields and C has them but is not
    // pending: A and B are erased from the notes and C is sent. Erasing hands back the next
    // iterator, so only the sending path advances it.
    for (auto it = m_meta.deletedClips.begin(); it != m_meta.deletedClips.end();) {
        const SyncKey key = clipKey(it.key());
        const QString name = key.recordName();
        // Held by the engine's saved state now, or no copy on the server that this machine
        // knows of (deleted there already): nothing more to do. The others are sent; each is
        // forgotten at a later start, once the saved state holds it.
        if (pending.contains(name) || !m_engine->persisted().systemFields.contains(name)) {
            it = m_meta.deletedClips.erase(it);
            changed = true;
            continue;
        }
        keys.append(key);
        ++it;
    }
    if (keys.isEmpty()) {
        if (changed)
            saveMeta();
        return;
    }
    logLine(
        QStringLiteral("[Sync] Sending %1 deletion(s) made before the last quit").arg(keys.size()));
    // This also saves the meta, including the notes erased above; the early return needs its own
    // save.
    pushLocalDeletions(keys);
}

void SyncCoordinator::stop()
{
    // Cleared first, so a change signalled while the engine stops schedules no new push. The off
    // status comes last and replaces whatever the engine reported on its way down.
    m_running = false;
    m_pushTimer.cancel();
    m_pushWaitingSince = {};
    if (m_engine)
        m_engine->stop();
    m_engine.reset();
    setStatus(SyncStatus::off());
}

void SyncCoordinator::resetEngineState()
{
    m_pushTimer.cancel();
    m_pushWaitingSince = {};
    if (m_engine) {
        // The stopped engine stays in m_engine, so start() has no effect until stop() releases it.
        m_engine->stop();
        return;
    }
    // Without a running engine, an engine made on the folder empties its file the same way.
    SyncEngineServices engineServices{m_services.scheduler, m_services.clock, {}, false};
    CloudSyncEngine(this, m_services.directory, engineServices).stop();
}

void SyncCoordinator::fetchChanges()
{
    if (m_engine && m_engine->isRunning())
        m_engine->fetchChanges();
}

// Each change restarts the timer, so a burst goes out as one push, but the total delay is capped.
// The wait is PushDelay or what is left of MaxPushWait since the first unsent change, whichever is
// shorter: with 300 ms left it fires after 300 ms, and with nothing left after 0. The clamp also
// holds the wait at PushDelay if the clock is set back.
void SyncCoordinator::scheduleLocalPush()
{
    if (!m_running)
        return;
    const QDateTime now = m_services.clock.now();
    if (!m_pushWaitingSince.isValid())
        m_pushWaitingSince = now;
    const auto left = MaxPushWait - std::chrono::milliseconds(m_pushWaitingSince.msecsTo(now));
    m_pushTimer.cancel();
    m_pushTimer =
        m_services.scheduler.after(std::clamp(left, std::chrono::milliseconds(0), PushDelay), this,
                                   [this] { pushLocalChanges(); });
}

// A missing or undecodable file leaves the meta empty; backfillMeta then makes new entries for the
// clips in the history.
void SyncCoordinator::loadMeta()
{
    QFile file(metaFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (auto meta = SyncMeta::decode(file.readAll()))
        m_meta = std::move(*meta);
}

void SyncCoordinator::saveMeta()
{
    writeFileAtomically(metaFilePath(), m_meta.encode());
}

// Gives each syncable clip without an entry one under this device's name, with the item's
// timestamp as both creation and modification date. Existing entries are left alone, so a clip
// from another machine keeps its device and dates.
void SyncCoordinator::backfillMeta()
{
    for (const ClipboardItem &item : m_services.clipboard.history()) {
        if (item.type == ClipboardItem::ClipboardType::File || m_meta.clips.contains(item.id))
            continue;
        // A text that cannot be read whole now is noted at a later start.
        if (const std::optional<QString> hash = computeContentHash(item))
            m_meta.clips.insert(item.id,
                                {m_services.deviceName, item.timestamp, item.timestamp, *hash});
    }
    saveMeta();
}

QList<LocalSnippet> SyncCoordinator::localSnippets() const
{
    return m_snippets.snippets ? m_snippets.snippets() : QList<LocalSnippet>{};
}

// Reduces each syncable record to one number, so that a change shows as a different number. A
// field left out here can change without causing a push. The keys must cover the same records as
// allKeys(), with file items left out of both.
QHash<SyncKey, qint64> SyncCoordinator::computeSignatures() const
{
    QHash<SyncKey, qint64> signatures;
    const size_t seed = m_signatureSeed;
    for (const ClipboardItem &item : m_services.clipboard.history()) {
        if (item.type == ClipboardItem::ClipboardType::File)
            continue;
        // Whether there is a title is hashed apart from its text, so no title and an empty one
        // differ.
        const std::optional<QString> title =
            item.linkMetadata ? item.linkMetadata->title() : std::nullopt;
        signatures.insert(
            clipKey(item.id),
            qint64(qHashMulti(seed, item.content, item.timestamp.toMSecsSinceEpoch(),
                              title.has_value(), title.value_or(QString()), item.hasRTF)));
    }
    const QList<Pinboard> &pinboards = m_services.pinboards.pinboards();
    for (qsizetype position = 0; position < pinboards.size(); ++position) {
        const Pinboard &pinboard = pinboards[position];
        size_t hash = qHashMulti(seed, pinboard.name, pinboardColorName(pinboard.color),
                                 pinboard.itemIds.size());
        // Chaining the hash makes the order of the ids count, so moving a clip within a pinboard
        // is a change.
        for (const QUuid &id : pinboard.itemIds)
            hash = qHashMulti(hash, id);
        // The position is part of the signature: moving the third pinboard to the front shifts
        // three boards, and all three are pushed.
        signatures.insert({SyncEntity::Pinboard, pinboard.id}, qint64(qHashMulti(hash, position)));
    }
    for (const LocalSnippet &snippet : localSnippets()) {
        signatures.insert({SyncEntity::Snippet, snippet.id},
                          qint64(qHashMulti(seed, snippet.name, snippet.trigger, snippet.content,
                                            snippet.isEnabled)));
    }
    return signatures;
}

// Called by the push timer. During a merge it returns without clearing m_pushWaitingSince, so the
// time already waited still counts towards the next push.
void SyncCoordinator::pushLocalChanges()
{
    if (!m_engine || m_isApplyingRemote)
        return;
    m_pushWaitingSince = {};
    const bool undone = forgetUndoneDeletions();
    // This call also makes the current signatures the new baseline. Each key it returns has to
    // reach enqueueSaves below, since a later call will not report the same change again.
    const QList<SyncKey> changed = m_tracker.takeChangedKeys(computeSignatures());
    if (changed.isEmpty()) {
        if (undone)
            saveMeta();
        return;
    }
    const QDateTime now = m_services.clock.now();
    for (const SyncKey &key : changed) {
        switch (key.entity) {
        case SyncEntity::Clip:
            if (const ClipboardItem *item = historyItem(key.id)) {
                // Unchanged for all we know while the text cannot be read whole.
                const std::optional<QString> found = computeContentHash(*item);
                if (!found)
                    break;
                const QString &hash = *found;
                auto entry = m_meta.clips.find(key.id);
                // A clip new to the meta is dated by its item, while one whose content hash
                // changed is dated now. Any other difference, such as a new title or a later use,
                // leaves modifiedAt as it was, so using a clip again does not let its old content
                // win over an edit made on another machine.
                if (entry == m_meta.clips.end()) {
                    m_meta.clips.insert(
                        key.id, {m_services.deviceName, item->timestamp, item->timestamp, hash});
                } else if (entry->contentHash != hash) {
                    entry->contentHash = hash;
                    entry->modifiedAt = now;
                }
            }
            break;
        case SyncEntity::Pinboard:
            // Pinboards and snippets have no hash in the meta, so any change of signature counts
            // as an edit made now.
            m_meta.pinboardModified.insert(key.id, now);
            break;
        case SyncEntity::Snippet:
            m_meta.snippetModified.insert(key.id, now);
            break;
        }
    }
    // Records for the engine are built with the dates in m_meta, so these are updated and saved
    // before the keys are queued.
    saveMeta();
    m_engine->enqueueSaves(changed);
}

void SyncCoordinator::pushLocalDeletions(const QList<SyncKey> &keys)
{
    // Removing items during a merge can trigger the deletion hooks; without this check a peer's
    // deletion would be sent back as a local one.
    if (m_isApplyingRemote)
        return;
    // Only the clip entry goes here. The note in m_meta.deletedClips stays until a later start
    // finds the engine's saved state holding the deletion.
    for (const SyncKey &key : keys) {
        if (key.entity == SyncEntity::Clip)
            m_meta.clips.remove(key.id);
    }
    saveMeta();
    if (m_engine)
        m_engine->enqueueDeletes(keys);
}

// Store reads

const ClipboardItem *SyncCoordinator::historyItem(const QUuid &id) const
{
    // A linear search that returns a pointer into the history. It is good only until the history
    // changes, so callers that go on to modify it take a copy first.
    for (const ClipboardItem &item : m_services.clipboard.history()) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

std::optional<SyncClip> SyncCoordinator::makeSyncClip(const ClipboardItem &item) const
{
    const auto entry = m_meta.clips.constFind(item.id);
    return sw::makeSyncClip(item, entry == m_meta.clips.constEnd() ? nullptr : &*entry,
                            m_services.deviceName);
}

// Lists every record this machine can offer, in history, pinboard and snippet order. File items
// are left out because they never sync.
QList<SyncKey> SyncCoordinator::allKeys() const
{
    QList<SyncKey> keys;
    for (const ClipboardItem &item : m_services.clipboard.history()) {
        if (item.type != ClipboardItem::ClipboardType::File)
            keys.append(clipKey(item.id));
    }
    for (const Pinboard &pinboard : m_services.pinboards.pinboards())
        keys.append({SyncEntity::Pinboard, pinboard.id});
    for (const LocalSnippet &snippet : localSnippets())
        keys.append({SyncEntity::Snippet, snippet.id});
    return keys;
}

std::optional<SyncClip> SyncCoordinator::syncClip(const QUuid &id) const
{
    const ClipboardItem *item = historyItem(id);
    return item ? makeSyncClip(*item) : std::nullopt;
}

std::optional<SyncPinboard> SyncCoordinator::syncPinboard(const QUuid &id) const
{
    const QList<Pinboard> &pinboards = m_services.pinboards.pinboards();
    for (qsizetype index = 0; index < pinboards.size(); ++index) {
        const Pinboard &pinboard = pinboards[index];
        if (pinboard.id != id)
            continue;
        // The position is the index in the local list. A pinboard without a noted date counts as
        // distantPast, so a remote version with a real date wins the merge.
        return SyncPinboard{
            pinboard.id, pinboard.name,    pinboardColorName(pinboard.color),
            index,       pinboard.itemIds, m_meta.pinboardModified.value(id, distantPast())};
    }
    return std::nullopt;
}

std::optional<SyncSnippet> SyncCoordinator::syncSnippet(const QUuid &id) const
{
    for (const LocalSnippet &snippet : localSnippets()) {
        if (snippet.id == id) {
            return SyncSnippet{snippet.id,        snippet.name,
                               snippet.trigger,   snippet.content,
                               snippet.isEnabled, m_meta.snippetModified.value(id, distantPast())};
        }
    }
    return std::nullopt;
}

bool SyncCoordinator::isPinned(const QUuid &id) const
{
    return m_services.pinboards.containsItem(id);
}

std::optional<QByteArray> SyncCoordinator::richTextData(const QUuid &id) const
{
    const ClipboardItem *item = historyItem(id);
    if (!item || !item->hasRTF)
        return std::nullopt;
    return m_services.rtfStore.read(id);
}

std::optional<QByteArray> SyncCoordinator::imageData(const QUuid &id) const
{
    return m_services.imageStore.read(id);
}

void SyncCoordinator::whenLocalDataSaved(const QObject *context, std::function<void()> done)
{
    m_services.clipboard.historyStore().whenSaved(context, std::move(done));
}

bool SyncCoordinator::isLocalDataSaved() const
{
    return m_services.clipboard.historyStore().isSaved();
}

// Applying fetched changes

void SyncCoordinator::writeClipMeta(const SyncClip &clip)
{
    m_meta.clips.insert(clip.id, {clip.device, clip.createdAt, clip.modifiedAt, clip.contentHash});
}

// Absent data means nothing came with the record, not that it was removed, so files already stored
// stay. Callers write the files before the item, so that an item flagged as having an image or
// rich text finds them in place.
void SyncCoordinator::writeRemoteFiles(const RemoteChanges::Clip &change, const QUuid &id)
{
    if (change.imageData)
        m_services.imageStore.write(id, *change.imageData);
    if (change.richText)
        m_services.rtfStore.save(*change.richText, id);
}

// The clip is passed apart from the change because a duplicate that was resolved carries a merged
// lastUsedAt, while its files still come from the change.
void SyncCoordinator::insertRemoteClip(const RemoteChanges::Clip &change, const SyncClip &clip)
{
    writeRemoteFiles(change, clip.id);
    m_services.clipboard.upsertRemoteItem(makeClipboardItem(
        clip, nullptr, change.imageData.has_value(), change.richText.has_value()));
    writeClipMeta(clip);
}

// Handles three cases: an id already here is merged, an unknown image is inserted as it is, and an
// unknown text or link is first compared with the history for a duplicate. Keys to send back are
// only collected; applyRemoteChanges queues them once the whole batch is in.
void SyncCoordinator::mergeRemoteClip(const RemoteChanges::Clip &change, QList<SyncKey> &requeue,
                                      QList<SyncKey> &deletions)
{
    const SyncClip &remote = change.clip;
    if (const ClipboardItem *found = historyItem(remote.id)) {
        // Copied because the upsert below changes the history that the pointer leads into.
        const ClipboardItem existing = *found;
        // A peer's record never replaces a local file item (file items do not sync).
        if (existing.type == ClipboardItem::ClipboardType::File)
            return;
        // A local text that cannot be read whole gives way to the peer's, which is whole.
        const std::optional<SyncClip> local = makeSyncClip(existing);
        const SyncClip merged = local ? mergeClipVersions(*local, remote) : remote;
        writeRemoteFiles(change, remote.id);
        const bool hasImage = existing.hasImage || change.imageData.has_value();
        // Rich text belongs to the content it was saved with. If a remote edit wins without
        // bringing any, the flag drops; if the content is the same, the local rich text stays.
        const bool hasRTF =
            change.richText.has_value() || (merged.content == existing.content && existing.hasRTF);
        m_services.clipboard.upsertRemoteItem(
            makeClipboardItem(merged, &existing, hasImage, hasRTF));
        writeClipMeta(merged);
        // A merge that differs from the remote version is news to the server. With a local use at
        // 10:05 and a remote one at 10:00, the merged clip has 10:05 and is sent back.
        if (merged != remote)
            requeue.append(clipKey(remote.id));
        return;
    }
    if (remote.type == SyncClipType::Image) {
        // An image item without its picture (sent without it, as too large to travel) would
        // show as an empty card: it stays on the machine that has the picture.
        if (!change.imageData) {
            logLine(QStringLiteral("[Sync] %1 skipped: an image item that came without its "
                                   "image")
                        .arg(clipKey(remote.id).recordName()));
            return;
        }
        insertRemoteClip(change, remote);
        return;
    }
    const ClipboardItem *match = nullptr;
    // Equal content only finds a candidate, and the search ends at the first. detectDuplicateClips
    // then also requires the same hash and type and a different device.
    for (const ClipboardItem &item : m_services.clipboard.history()) {
        if (item.type != ClipboardItem::ClipboardType::File && item.content == remote.content) {
            match = &item;
            break;
        }
    }
    const auto local = match ? makeSyncClip(*match) : std::nullopt;
    const auto duplicate = local ? detectDuplicateClips(*local, remote) : std::nullopt;
    if (!duplicate) {
        insertRemoteClip(change, remote);
        return;
    }
    // Copied before the history changes, since both branches below still need the item.
    const ClipboardItem localItem = *match;
    const SyncClip &kept = duplicate->first;
    // The local copy stays, so the remote record is deleted on the server and the local one is
    // sent again with the later lastUsedAt. The files that came with the remote copy are not
    // stored.
    if (kept.id == localItem.id) {
        m_services.clipboard.upsertRemoteItem(
            makeClipboardItem(kept, &localItem, localItem.hasImage, localItem.hasRTF));
        deletions.append(clipKey(remote.id));
        requeue.append(clipKey(localItem.id));
        return;
    }
    // The remote copy replaces the local one. Pinboards that list the old id are switched to the
    // new one, so the clip stays pinned, and the old record is deleted on the server.
    m_services.clipboard.removeItems({localItem.id});
    m_services.pinboards.replaceItemId(localItem.id, remote.id);
    m_meta.clips.remove(localItem.id);
    deletions.append(clipKey(localItem.id));
    insertRemoteClip(change, kept);
    if (kept != remote)
        requeue.append(clipKey(remote.id));
}

// Applies one fetch in a fixed order: clips, pinboards, snippets, deletions. Clips go first
// because a duplicate may replace an id inside the local pinboards, which the pinboard merge then
// reads. Deletions go last, so a record both changed and deleted in one fetch ends up under the
// deletion rules.
void SyncCoordinator::applyRemoteChanges(const RemoteChanges &changes)
{
    // A copy made a moment ago may still wait for its push (the 800 ms debounce): only what
    // this merge changes counts as pushed.
    const QHash<SyncKey, qint64> before = computeSignatures();
    m_isApplyingRemote = true;
    QList<SyncKey> requeue;
    QList<SyncKey> deletions;

    for (const RemoteChanges::Clip &change : changes.clips)
        mergeRemoteClip(change, requeue, deletions);

    for (const RemoteChanges::Pinboard &change : changes.pinboards) {
        const SyncPinboard &remote = change.pinboard;
        SyncPinboard result = remote;
        if (const auto local = syncPinboard(remote.id)) {
            result = remote.modifiedAt >= local->modifiedAt ? remote : *local;
            // The clip list is merged on its own, whichever side won the name, colour and
            // position, so a rename on one machine does not discard a clip added on the other.
            result.clipIDs = mergeClipIDs(local->clipIDs, remote.clipIDs, change.ancestorClipIDs);
            result.modifiedAt =
                remote.modifiedAt >= local->modifiedAt ? remote.modifiedAt : local->modifiedAt;
        }
        Pinboard pinboard;
        pinboard.id = result.id;
        pinboard.name = result.name;
        pinboard.itemIds = result.clipIDs;
        // A colour name this machine does not know is shown as red.
        pinboard.color = pinboardColorFromName(result.color).value_or(PinboardColor::Red);
        // Peers may send any number; the manager clamps to the list.
        const qint64 position =
            std::clamp<qint64>(result.position, 0, std::numeric_limits<int>::max());
        m_services.pinboards.upsertPinboard(pinboard, position);
        m_meta.pinboardModified.insert(result.id, result.modifiedAt);
        if (result != remote)
            requeue.append({SyncEntity::Pinboard, result.id});
    }

    for (const SyncSnippet &remote : changes.snippets) {
        const auto local = syncSnippet(remote.id);
        // Snippets are not merged field by field: the later version wins whole, and the remote one
        // on a tie.
        const SyncSnippet result =
            !local || remote.modifiedAt >= local->modifiedAt ? remote : *local;
        if (m_snippets.upsertRemote) {
            m_snippets.upsertRemote(
                {result.id, result.name, result.trigger, result.content, result.isEnabled});
        }
        m_meta.snippetModified.insert(result.id, result.modifiedAt);
        if (result != remote)
            requeue.append({SyncEntity::Snippet, result.id});
    }

    QList<QUuid> removedClips;
    const QDateTime now = m_services.clock.now();
    for (const SyncKey &key : changes.deleted) {
        switch (key.entity) {
        case SyncEntity::Pinboard:
            m_services.pinboards.removePinboard(key.id);
            m_meta.pinboardModified.remove(key.id);
            break;
        case SyncEntity::Snippet:
            if (m_snippets.remove)
                m_snippets.remove(key.id);
            m_meta.snippetModified.remove(key.id);
            break;
        case SyncEntity::Clip: {
            const ClipboardItem *item = historyItem(key.id);
            // A peer never deletes a local file item.
            if (item && item->type == ClipboardItem::ClipboardType::File)
                break;
            // An unpinned clip last used longer ago than KeepOldClipsSeconds stays here despite
            // the peer's deletion, and so does its meta entry. Pins are read after the pinboards
            // above were merged, so a pin that came with this fetch counts.
            if (item && !isPinned(key.id) &&
                item->timestamp.msecsTo(now) > KeepOldClipsSeconds * 1000)
                break;
            if (!removedClips.contains(key.id))
                removedClips.append(key.id);
            // Reached even when the clip is not in the history, so leftover meta and pinboard
            // references to it are cleared too.
            m_meta.clips.remove(key.id);
            break;
        }
        }
    }
    if (!removedClips.isEmpty()) {
        // Removal waits until the loop is done and happens in one step. The flag is still set, so
        // the purge hook does not queue these clips as local deletions.
        m_services.clipboard.removeItems(IdSet(removedClips.begin(), removedClips.end()));
        m_services.pinboards.removeItemIds(removedClips);
    }
    saveMeta();
    // A clip copied 300 ms before the fetch has the same signature in both maps, so it is not
    // absorbed and its waiting push still finds it.
    m_tracker.absorb(before, computeSignatures());
    m_isApplyingRemote = false;
    if (m_engine) {
        // Merged records now count as pushed, so the tracker will not report them; those the
        // server lacks have to be queued here directly.
        m_engine->enqueueSaves(requeue);
        m_engine->enqueueDeletes(deletions);
    }
}

} // namespace sw
