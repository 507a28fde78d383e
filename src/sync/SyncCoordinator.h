#pragma once

#include "platform/Scheduler.h"
#include "platform/cloud/RecordStore.h"
#include "sync/CloudSyncStore.h"
#include "sync/SnippetAccess.h"
#include "sync/SyncChangeTracker.h"
#include "sync/SyncMeta.h"
#include "sync/SyncStatus.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace sw {

class ClipboardManager;
class Clock;
class CloudSyncEngine;
class ImageStore;
class PinboardManager;
class RTFStore;
class SettingsManager;
struct ClipboardItem;

struct SyncCoordinatorServices
{
    ClipboardManager &clipboard;
    PinboardManager &pinboards;
    SettingsManager &settings;
    const ImageStore &imageStore;
    const RTFStore &rtfStore;
    Scheduler &scheduler;
    const Clock &clock;
    std::function<std::unique_ptr<RecordStore>()> makeRecordStore;
    // The sync folder ("<data>/sync").
    QString directory;
    QString deviceName;
    bool entitled = true;
    // The snippets, known from the start so the first full upload carries them.
    SnippetAccess snippets = {};
};

// Joins the history, the pinboards and the snippets to the sync engine: runs the engine while
// the sync setting is on, answers its reads, merges fetched changes into the managers, keeps
// "meta.json", pushes local changes 800 ms after the last one (3 s after the first at most) and
// passes on local deletions.
// Main thread only.
class SyncCoordinator : public CloudSyncStore
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds PushDelay{800};
    // However often changes come, none waits longer than this for its push: copies made every
    // half second would otherwise keep putting it off until they stop.
    static constexpr std::chrono::milliseconds MaxPushWait{3000};
    // Remote deletions of unpinned clips unused for longer are not applied.
    static constexpr qint64 KeepOldClipsSeconds = 2'592'000;

    // Installs the deletion hooks and follows the sync setting (starting sync at once when on).
    explicit SyncCoordinator(const SyncCoordinatorServices &services, QObject *parent = nullptr);
    ~SyncCoordinator() override;

    // The coordinator the settings window reads; empty before one exists.
    static SyncCoordinator *shared();

    const SyncStatus &status() const { return m_status; }
    // Between startingOver() and the next status that is not "Syncing…".
    bool isStartingOver() const { return m_startingOver; }
    CloudSyncEngine *engine() const { return m_engine.get(); }
    const SyncMeta &meta() const { return m_meta; }
    const QString &deviceName() const { return m_services.deviceName; }
    QString metaFilePath() const;

    void setSnippetAccess(SnippetAccess access);
    // The shell reports snippet changes and the user's snippet deletions.
    void snippetsChanged();
    void snippetsDeleted(const QList<QUuid> &ids);

    void start();
    void stop();
    void pushLocalChanges();
    void pushLocalDeletions(const QList<SyncKey> &keys);
    // Asks the engine to fetch now when sync runs (the drawer opened).
    void fetchChanges();
    // Forgets the engine's saved state without sending anything (Quit & Reset).
    void resetEngineState();

    // CloudSyncStore
    QList<SyncKey> allKeys() const override;
    std::optional<SyncClip> syncClip(const QUuid &id) const override;
    std::optional<SyncPinboard> syncPinboard(const QUuid &id) const override;
    std::optional<SyncSnippet> syncSnippet(const QUuid &id) const override;
    bool isPinned(const QUuid &id) const override;
    std::optional<QByteArray> richTextData(const QUuid &id) const override;
    std::optional<QByteArray> imageData(const QUuid &id) const override;
    void applyRemoteChanges(const RemoteChanges &changes) override;
    // The history is the one store written late (after its debounce); the others write as
    // they change.
    void whenLocalDataSaved(const QObject *context, std::function<void()> done) override;
    bool isLocalDataSaved() const override;

Q_SIGNALS:
    void statusChanged(const sw::SyncStatus &status);
    // Everything is being uploaded again and fetched from the start (the database was reset or
    // is another one).
    void startingOver();

private:
    void setStatus(const SyncStatus &status);
    void syncSettingChanged(bool enabled);
    void scheduleLocalPush();
    void installHooks();
    // A clip left the history by a deletion that can still be undone: it is written down at
    // once, so neither a quit nor a crash before the deletion is final loses it.
    void noteLocalDeletion(const QUuid &id);
    // Sends the deletions written down that the engine's saved state does not hold (the
    // program ended before they were final, or before that state was written), and forgets
    // the ones it holds or that were undone.
    void sendDeletionsLeftBehind();
    // Forgets written-down deletions whose clip is back in the history (undone).
    bool forgetUndoneDeletions();
    void loadMeta();
    void saveMeta();
    void backfillMeta();
    QHash<SyncKey, qint64> computeSignatures() const;
    const ClipboardItem *historyItem(const QUuid &id) const;
    std::optional<SyncClip> makeSyncClip(const ClipboardItem &item) const;
    QList<LocalSnippet> localSnippets() const;

    void mergeRemoteClip(const RemoteChanges::Clip &change, QList<SyncKey> &requeue,
                         QList<SyncKey> &deletions);
    void insertRemoteClip(const RemoteChanges::Clip &change, const SyncClip &clip);
    void writeRemoteFiles(const RemoteChanges::Clip &change, const QUuid &id);
    void writeClipMeta(const SyncClip &clip);

    SyncCoordinatorServices m_services;
    SyncStatus m_status;
    bool m_startingOver = false;
    std::unique_ptr<CloudSyncEngine> m_engine;
    SyncChangeTracker m_tracker;
    SyncMeta m_meta;
    SnippetAccess m_snippets;
    bool m_isApplyingRemote = false;
    bool m_running = false;
    std::optional<bool> m_lastSetting;
    TaskHandle m_pushTimer;
    // When the oldest change not pushed yet was made.
    QDateTime m_pushWaitingSince;
    size_t m_signatureSeed = 0;
};

} // namespace sw
