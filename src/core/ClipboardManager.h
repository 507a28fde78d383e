#pragma once

#include "core/ClipboardItem.h"
#include "core/HistoryStore.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace sw {

class Clock;
class ImageStore;
class LinkImageStore;
class LinkMetadataService;
class Pasteboard;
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

// The one owner of the clipboard history: watches the clipboard, builds items from copies and
// keeps the newest-first history with de-duplication and the size cap.
// Every change of the history happens on the main thread, on a later turn than the request.
// Main thread only.
class ClipboardManager : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultPollInterval{500};
    // A copied image file larger than this is not read.
    static constexpr qint64 MaxImageFileBytes = 256 * 1024 * 1024;

    explicit ClipboardManager(const ClipboardServices &services, QObject *parent = nullptr);
    ~ClipboardManager() override;

    const QList<ClipboardItem> &history() const { return m_history; }
    quint64 historyVersion() const { return m_historyVersion; }
    const QSet<QString> &knownIdentifiers() const { return m_knownIdentifiers; }
    HistoryStore &historyStore() { return m_historyStore; }

    qint64 changeCount() const { return m_changeCount; }
    // Called right after the program writes the clipboard, so the write is not captured.
    void setChangeCount(qint64 count) { m_changeCount = count; }
    bool isMonitoring() const { return m_timer.isActive(); }
    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    // True for items a pinboard holds: trimming and clearing leave them.
    std::function<bool(const QUuid &)> isItemProtected;
    // Told which items were removed for good.
    std::function<void(const QList<QUuid> &)> onItemsPurged;

    void startMonitoring();
    void checkForChanges();
    void checkClipboard();
    std::optional<SourceApp> currentSourceApp() const;
    static bool looksLikeLink(const QString &text);
    void requestLinkMetadata(const ClipboardItem &item);

    void addToHistory(ClipboardItem item);
    void trimHistory(qint64 maximum);

    // Writes the history file at once (termination).
    void saveNow();

Q_SIGNALS:
    // The published history: emitted after every assignment.
    void historyChanged();
    // Every item put on top of the history, new or renewed.
    void captured(const sw::ClipboardItem &item);

private:
    void setHistory(QList<ClipboardItem> history);
    void observeSettings();
    void cleanupOrphanedFiles();
    void refreshNewestItem(const QString &key);
    void insertNewItem(const QString &key, ClipboardItem item);
    void fetchLinkMetadata(const ClipboardItem &item);
    void applyLinkMetadata(const QUuid &id, LinkMetadataPtr metadata);
    void buildImageItem(QByteArray bytes, std::optional<SourceApp> source, std::optional<QUrl> fileURL);
    void buildImageItemFromFile(const QUrl &url, std::optional<SourceApp> source);
    void deleteItemFiles(const ClipboardItem &item) const;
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
    // Guards work handed back from other threads or later turns.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace sw
