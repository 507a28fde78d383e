#pragma once

#include "core/ClipboardItem.h"
#include "core/DeletedClipMark.h"
#include "core/DeletedItemRecord.h"
#include "core/HistoryStore.h"
#include "core/ImportMerge.h"
#include "platform/IdKey.h"
#include "platform/Pasteboard.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace sw {

class Clock;
class ImageStore;
class LinkImageStore;
class LinkMetadataService;
class RTFStore;
class SettingsManager;
class Workspace;

// What the clipboard manager works with; all outlive it.
struct ClipboardServices
{
    SettingsManager &settings;
    Pasteboard &pasteboard;
    Workspace &workspace;
    Scheduler &scheduler;
    const Clock &clock;
    const ImageStore &imageStore;
    const RTFStore &rtfStore;
    const LinkImageStore &linkImageStore;
    LinkMetadataService &linkMetadataService;
    QString historyFilePath;
};

// The one owner of the clipboard history: watches the clipboard, builds items from copies,
// keeps the newest-first history with de-duplication and the size cap, writes items back to the
// clipboard, and carries out deletion with undo, edits, sync changes, import, clearing and seeding.
// Captures, write-back moves, deletion, undo and edits change the history on a later turn than the
// request; sync changes, import, clearing now and seeding change it before returning.
// Main thread only.
class ClipboardManager : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultPollInterval{500};
    // A copied image file larger than this is not read.
    static constexpr qint64 MaxImageFileBytes = 256 * 1024 * 1024;
    // How long a deletion can be undone, and how often expired deletions are swept.
    static constexpr std::chrono::seconds UndoTimeout{30};
    static constexpr std::chrono::seconds UndoCleanupInterval{10};

    explicit ClipboardManager(const ClipboardServices &services, QObject *parent = nullptr);
    ~ClipboardManager() override;

    // The whole history. While a large history is still loading (isLoading()), this waits for
    // the rest of it: the load's own thread finishes it, or this thread does.
    const QList<ClipboardItem> &history() const;
    // What is loaded so far, newest first, without waiting: the whole history, or during the load
    // of a large one its newest items (what the drawer shows first). Never for anything that
    // changes, saves, sends or counts the history.
    const QList<ClipboardItem> &historySoFar() const { return m_history; }
    // Whether the rest of a large history is still being read (historyLoaded() follows).
    bool isLoading() const;
    // When the rest of a large history is read, on a worker: RestReadDelay after the newest
    // items, so that the start's own work and a drawer opened at once come first (on two cores
    // the read would slow them down). The program asks again once it has launched; whatever
    // needs the whole history soon (a drawer on screen, a search) asks for no delay, and the
    // read then starts at once. Nothing once the read began.
    static constexpr std::chrono::milliseconds RestReadDelay{500};
    void readRestAfter(std::chrono::milliseconds delay);
    quint64 historyVersion() const { return m_historyVersion; }
    const QSet<QString> &knownIdentifiers() const { return m_knownIdentifiers; }
    HistoryStore &historyStore() { return m_historyStore; }

    qint64 changeCount() const { return m_changeCount; }
    // Counts every snapshot up to `count` as seen. (Our own writes are never taken in: the
    // pasteboard marks them.)
    void setChangeCount(qint64 count) { m_changeCount = count; }
    bool isMonitoring() const { return m_timer.isActive(); }
    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    // True for items a pinboard holds: trimming and clearing leave them.
    std::function<bool(const QUuid &)> isItemProtected;
    // Told which items were removed for good.
    std::function<void(const QList<QUuid> &)> onItemsPurged;

    void startMonitoring();
    // Examines every copy published since the last look, one per turn, oldest first.
    void checkForChanges();
    // Examines what is on the clipboard now.
    void checkClipboard();
    std::optional<SourceApp> currentSourceApp() const;
    static bool looksLikeLink(const QString &text);
    void requestLinkMetadata(const ClipboardItem &item);

    void addToHistory(ClipboardItem item);
    void trimHistory(qint64 maximum);

    // Writes the history file at once (termination), with everything taken in so far: the rest of
    // a history still loading, the changes held for it, the copies waiting to be applied on a
    // later turn and those waiting in the clipboard's queue. Copied pictures still being
    // written to disk on a worker are not waited for.
    void saveNow();

    // Puts the item on the clipboard in the form that suits its type, without capturing it again.
    // With bump, the item moves to the top with a fresh timestamp on a later turn. False when its
    // text cannot be read whole: nothing changes, and the caller tells the user
    // (WholeText::unreadableWhy()).
    [[nodiscard]] bool copyToPasteboard(const ClipboardItem &item, bool bump);
    // What copyToPasteboard writes for the item; nothing when its text cannot be read whole.
    std::optional<PasteboardContent> pasteboardContent(const ClipboardItem &item) const;

    // Takes the entry with the item's id out of the history on a later turn; undoable for
    // UndoTimeout, after which its files go and onItemsPurged hears of it.
    void deleteItem(const ClipboardItem &item);
    // Puts the most recent deletion back where it was, on a later turn, if still in time.
    void undoDelete();
    void startUndoCleanupTimer();
    void purgeExpiredDeletions();
    // The program quits: no deletion can be undone any more, so every pending one is final now
    // (its files go, and onItemsPurged hears of it), and reaches sync with the last push.
    void endUndoWindow();
    const QList<DeletedItemRecord> &deletedItems() const { return m_deletedItems; }
    bool isUndoCleanupTimerRunning() const { return m_undoCleanupTimer.isActive(); }

    // Replaces the entry's text with the trimmed text as plain text, on a later turn.
    void updateText(const ClipboardItem &item, const QString &text);
    // The editor's save. rtf holds the edited text's rich form when it has rich formatting and
    // converted; without it the edit is stored as plain text.
    void updateEditedText(const ClipboardItem &item, const QString &plainText,
                          std::optional<QByteArray> rtf);
    // A sync change: replaces the entry with the same id, placed by timestamp. At once.
    void upsertRemoteItem(const ClipboardItem &item);
    // A sync removal: the entries and their files go for good. At once.
    void removeItems(const IdSet &ids);
    // Merges a batch, newest first. Answers how many were added and, for each incoming item that
    // duplicated an entry's content, that entry's id. At once.
    std::pair<qsizetype, IdHash<QUuid>> importItems(const QList<ClipboardItem> &items);
    // The same in three steps, so that a large batch merges off the main thread: take the base
    // here, mergeImport() it on a worker, then apply it here. applyImport() swaps the result in
    // and answers true only when the history (and its undoable deletions) are still as in the
    // base; else nothing changes and the batch is to be merged again on a new base. The files
    // of orphanedDuplicates are the caller's to remove (removeImportDuplicateFiles()).
    ImportBase importBase() const;
    bool applyImport(ImportMerge &&merge);
    // Removes the files of the merge's turned-away duplicates. Safe from any thread.
    static void removeImportDuplicateFiles(const ImportMerge &merge, const ImageStore &images,
                                           const RTFStore &rtf);

    // Empties the history on a later turn, keeping protected items unless includingPinned.
    void clearHistory(bool includingPinned);
    // Empties the history at once and writes what is left (termination).
    void clearHistoryNow(bool includingPinned);
    void performClear(bool includingPinned);
    // Puts the first-run tutorial texts on top; answers the id of the oldest of them.
    std::optional<QUuid> seedTutorialItems();

Q_SIGNALS:
    // The published history: emitted after every assignment.
    void historyChanged();
    // Every item put on top of the history, new or renewed.
    void captured(const sw::ClipboardItem &item);
    // The rest of a large history is loaded (after the historyChanged that publishes it).
    void historyLoaded();
    // Something of the history could not be kept (a text that could not be read back whole):
    // a message for people.
    void storageProblem(const QString &message);
    // An entry left the history by deleteItem (after the historyChanged that publishes it); it
    // can still be undone until onItemsPurged reports it.
    void itemDeleted(const QUuid &id);

private:
    // Assigns the list, raises historyVersion by one, then publishes it.
    void setHistory(QList<ClipboardItem> history);
    // The load of a large history in steps: the rest is read on a worker while the newest items
    // are shown. Every change to the history waits for it: a change on a later turn is held
    // until the load ends (holdWhileLoading answers true when it took the task), one that must
    // happen at once (or a reader of the whole) finishes the load first (ensureLoaded). So no
    // save ever writes a history that lacks items still loading.
    void readRestInBackground();
    // identities: those of the whole list, made where the rest was read, for as many items.
    void finishLoading(std::optional<std::pair<qsizetype, QSet<QString>>> identities = {});
    void ensureLoaded() const;
    bool holdWhileLoading(std::function<void()> task);
    // Runs task on a later turn, after the changes held or queued before it; during the load it
    // is held. Every such task is in m_heldChanges until it runs, so takeInEverything() can run
    // it at once.
    void later(std::function<void()> task);
    void runNextHeldChange();
    void takeInEverything();
    void observeSettings();
    void stopMonitoring();
    // Runs checkForChanges on a later turn, once however often it is asked.
    void scheduleCheck();
    void checkClipboard(const PasteboardContent &content);
    void cleanupOrphanedFiles();
    void refreshNewestItem(const QString &key);
    void insertNewItem(const QString &key, ClipboardItem item);
    void fetchLinkMetadata(const ClipboardItem &item);
    void forgetLinkRequest(const QUuid &id, const QString &text);
    void applyLinkMetadata(const QUuid &id, LinkMetadataPtr metadata);
    // Adds an item built from the clipboard, unless the start's first look (startLook) finds
    // the clip the user deleted while it was on the clipboard.
    void takeInCopy(ClipboardItem item, bool startLook);
    void buildImageItem(QByteArray bytes, std::optional<SourceApp> source,
                        std::optional<QUrl> fileURL, bool startLook);
    void buildImageItemFromFile(const QUrl &url, std::optional<SourceApp> source, bool startLook);
    void deleteItemFiles(const ClipboardItem &item) const;
    void moveToTop(const ClipboardItem &item);
    void dropDeletedClipKeptByACrash();
    void removeDeleted(const QUuid &id);
    void restoreDeleted();
    // Removes the pending deletions `isFinal` picks, with their files, and reports them.
    void purgeDeletions(const std::function<bool(const DeletedItemRecord &)> &isFinal);
    void dropPendingDeletion(const QUuid &id);
    bool isPendingDeletion(const QUuid &id) const;
    qsizetype indexOf(const QUuid &id) const;
    ClipboardItem rebuild(const ClipboardItem &old, const QString &text, bool rich) const;
    void replaceEntry(qsizetype index, const ClipboardItem &old, const ClipboardItem &updated);
    void refreshLink(const ClipboardItem &old, const ClipboardItem &updated);
    void applyTextEdit(const QUuid &id, const QString &text, const std::optional<QByteArray> &rtf);
    void writeImage(const ClipboardItem &item, PasteboardContent &content) const;
    ClipboardItem makeItem(ClipboardItem::ClipboardType type, const QString &content,
                           const std::optional<SourceApp> &source) const;

    ClipboardServices m_services;
    QList<ClipboardItem> m_history;
    quint64 m_historyVersion = 0;
    qint64 m_changeCount = 0;
    TaskHandle m_timer;
    QSet<QString> m_knownIdentifiers;
    std::chrono::milliseconds m_pollInterval = DefaultPollInterval;
    HistoryStore m_historyStore;
    bool m_autosave = false;
    // Pending deletions, oldest first.
    QList<DeletedItemRecord> m_deletedItems;
    TaskHandle m_undoCleanupTimer;
    // Link previews asked for and not yet applied: item id -> the link text.
    IdHash<QString> m_linkRequests;
    // Published copies not yet examined, oldest first.
    QList<PasteboardSnapshot> m_pendingSnapshots;
    bool m_checkScheduled = false;
    // Changes held until the load ends, then until their turn comes, in the order asked; and
    // whether copies wait to be seen.
    QList<std::function<void()>> m_heldChanges;
    bool m_checkAfterLoad = false;
    TaskHandle m_restTimer;
    bool m_readingRest = false;
    // The identity of what the clipboard holds as far as the history knows (the last copy taken
    // in or written), and the mark of a clip deleted while it was there.
    QString m_clipboardKey;
    DeletedClipMark m_deletedClip;
    bool m_lookedAtClipboard = false;
};

} // namespace sw
