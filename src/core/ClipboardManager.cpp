#include "core/ClipboardManager.h"

#include "core/ContentDetector.h"
#include "core/ImageHash.h"
#include "core/ImageStore.h"
#include "core/ImportJournal.h"
#include "core/ItemImages.h"
#include "core/KeptAsideHistories.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/Log.h"
#include "core/PasteboardImageData.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "core/TutorialItems.h"
#include "core/UrlText.h"
#include "platform/BlobFile.h"
#include "platform/Clock.h"
#include "platform/ImageUtils.h"
#include "platform/Pasteboard.h"
#include "platform/PasteboardTypes.h"
#include "platform/Workspace.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace sw {

namespace {

const QRegularExpression &emailPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}$"));
    return re;
}

const QRegularExpression &bareDomainPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9\\-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9\\-]*[A-"
                       "Za-z0-9])?)+(/.*)?$"));
    return re;
}

// White space: Unicode space separators and the tab.
bool containsWhiteSpace(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\t') || c.category() == QChar::Separator_Space)
            return true;
    }
    return false;
}

// White space and line breaks: separators, U+000A to U+000D and U+0085.
bool isSpaceOrNewline(QChar c)
{
    const ushort u = c.unicode();
    if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x09)
        return true;
    const auto cat = c.category();
    return cat == QChar::Separator_Space || cat == QChar::Separator_Line ||
           cat == QChar::Separator_Paragraph;
}

QString trimSpaceAndNewlines(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isSpaceOrNewline(text[start]))
        ++start;
    while (end > start && isSpaceOrNewline(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool isImageFileExtension(const QString &path)
{
    static const QStringList extensions = {QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                           QStringLiteral("png"),  QStringLiteral("gif"),
                                           QStringLiteral("bmp"),  QStringLiteral("tiff"),
                                           QStringLiteral("tif"),  QStringLiteral("webp"),
                                           QStringLiteral("heic"), QStringLiteral("heif")};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

// File managers here send folders without the trailing "/" that marks a folder's address;
// a local address that names an existing folder gets it, so the folder is known as one.
QList<QUrl> withFolderSlashes(QList<QUrl> urls)
{
    for (QUrl &url : urls) {
        const QString path = url.path();
        if (url.isLocalFile() && !path.endsWith(QLatin1Char('/')) &&
            QFileInfo(url.toLocalFile()).isDir())
            url.setPath(path + QLatin1Char('/'));
    }
    return urls;
}

// The last non-empty component, so a folder's address ending in "/" still gives its name.
QString lastPathComponent(const QUrl &url)
{
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? url.path() : parts.last();
}

// Files and folders: their names joined by ", ", every address in the owner's order.
ClipboardItem makeFileItem(const QList<QUrl> &urls, const QDateTime &now,
                           const std::optional<SourceApp> &source)
{
    QStringList names;
    for (const QUrl &url : urls)
        names.append(lastPathComponent(url));
    ClipboardItem item;
    item.type = ClipboardItem::ClipboardType::File;
    item.content = names.join(QStringLiteral(", "));
    item.timestamp = now;
    item.sourceApp = source;
    item.fileURLs = urls;
    return item;
}

bool sameIdentifier(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a == b;
}

bool allFilesExist(const QList<QUrl> &urls)
{
    return std::all_of(urls.cbegin(), urls.cend(),
                       [](const QUrl &url) { return QFileInfo::exists(url.toLocalFile()); });
}

// What marks a clip deleted from the clipboard (DeletedClipMark): its identity key, and for a long
// text its whole text rather than a digest keyed per store, which a start may not share.
QString markKeyOf(const ClipboardItem &item)
{
    if (item.content.isLong()) {
        if (const WholeText text = item.content.whole())
            return text.text();
    }
    return item.identityKey();
}

// Exactly the undo window is still in time.
bool isExpired(const DeletedItemRecord &record, const QDateTime &now)
{
    return record.timestamp.msecsTo(now) >
           std::chrono::milliseconds(ClipboardManager::UndoTimeout).count();
}

} // namespace

ClipboardManager::ClipboardManager(const ClipboardServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_changeCount(services.pasteboard.changeCount())
    , m_historyStore(services.historyFilePath, services.rtfStore, services.scheduler,
                     services.clock)
    , m_deletedClip(services.historyFilePath)
{
    m_historyStore.setProblemHandler(
        [this](const QString &message) { Q_EMIT storageProblem(message); });
    // A large history gives its newest items first; the rest follows from a worker.
    QList<ClipboardItem> loaded = m_historyStore.loadNewest();
    if (!loaded.isEmpty()) {
        m_history = std::move(loaded);
        ++m_historyVersion;
        for (const ClipboardItem &item : m_history)
            m_knownIdentifiers.insert(item.identityKey());
    }
    if (m_historyStore.isLoading())
        readRestAfter(RestReadDelay);
    if (m_services.settings.monitorClipboard()) {
        m_changeCount = m_services.pasteboard.changeCount();
        startMonitoring();
        checkClipboard();
    }
    // Copies are taken as soon as they are published; the poll stays as the floor.
    connect(&m_services.pasteboard, &Pasteboard::changed, this, &ClipboardManager::scheduleCheck);
    observeSettings();
    // Autosave only follows later changes, so loading does not write the file back.
    m_autosave = true;
    dropDeletedClipKeptByACrash();
    if (!m_historyStore.isLoading())
        m_services.scheduler.post(this, [this] { cleanupOrphanedFiles(); });
}

const QList<ClipboardItem> &ClipboardManager::history() const
{
    ensureLoaded();
    return m_history;
}

bool ClipboardManager::isLoading() const
{
    return m_historyStore.isLoading();
}

void ClipboardManager::readRestAfter(std::chrono::milliseconds delay)
{
    if (!m_historyStore.isLoading() || m_readingRest)
        return;
    m_restTimer.cancel();
    // Asked for now (a search): the read starts here, not on a later turn of the main queue,
    // which keys and painting keep busy while the user types.
    if (delay <= std::chrono::milliseconds(0)) {
        readRestInBackground();
        return;
    }
    m_restTimer = m_services.scheduler.after(delay, this, [this] { readRestInBackground(); });
}

void ClipboardManager::readRestInBackground()
{
    m_readingRest = true;
    // The identities of a large history, made on the worker too: thousands of keys hashed
    // would take the main thread milliseconds when the user may be typing.
    using Identities = std::optional<std::pair<qsizetype, QSet<QString>>>;
    auto identities = std::make_shared<Identities>();
    std::function<void()> task =
        m_historyStore.restReader([identities](const QList<ClipboardItem> &items) {
            QSet<QString> keys;
            keys.reserve(items.size());
            for (const ClipboardItem &item : items)
                keys.insert(item.identityKey());
            identities->emplace(items.size(), std::move(keys));
        });
    if (task)
        m_services.scheduler.background(
            std::move(task), this, [this, identities] { finishLoading(std::move(*identities)); });
}

void ClipboardManager::ensureLoaded() const
{
    // The whole history is what every caller asks for; reading its rest is not a change anyone
    // can see, so const callers may finish it.
    if (m_historyStore.isLoading())
        const_cast<ClipboardManager *>(this)->finishLoading();
}

void ClipboardManager::finishLoading(std::optional<std::pair<qsizetype, QSet<QString>>> identities)
{
    if (!m_historyStore.isLoading())
        return;
    // Nothing changed the newest items meanwhile: every change waited for this.
    QList<ClipboardItem> items = m_history;
    if (m_historyStore.finishLoad(items)) {
        m_history = std::move(items);
        ++m_historyVersion;
        // Those made on the worker, when they are of the very list kept.
        if (identities && identities->first == m_history.size()) {
            m_knownIdentifiers = std::move(identities->second);
        } else {
            m_knownIdentifiers.clear();
            for (const ClipboardItem &item : std::as_const(m_history))
                m_knownIdentifiers.insert(item.identityKey());
        }
    }
    // Listeners hear of it on a later turn, as this may run inside a caller reading the history;
    // then the changes held meanwhile, in their order.
    m_services.scheduler.post(this, [this] {
        Q_EMIT historyChanged();
        Q_EMIT historyLoaded();
    });
    for (qsizetype i = 0; i < m_heldChanges.size(); ++i)
        m_services.scheduler.post(this, [this] { runNextHeldChange(); });
    if (std::exchange(m_checkAfterLoad, false))
        scheduleCheck();
    m_services.scheduler.post(this, [this] { cleanupOrphanedFiles(); });
}

bool ClipboardManager::holdWhileLoading(std::function<void()> task)
{
    if (!m_historyStore.isLoading())
        return false;
    m_heldChanges.append(std::move(task));
    return true;
}

void ClipboardManager::later(std::function<void()> task)
{
    const bool loading = m_historyStore.isLoading();
    m_heldChanges.append(std::move(task));
    // During the load, finishLoading() gives it its turn.
    if (!loading)
        m_services.scheduler.post(this, [this] { runNextHeldChange(); });
}

void ClipboardManager::runNextHeldChange()
{
    // The quit may have run it already (takeInEverything); then a later one, still in order.
    if (!m_heldChanges.isEmpty())
        m_heldChanges.takeFirst()();
}

void ClipboardManager::takeInEverything()
{
    ensureLoaded();
    while (!m_heldChanges.isEmpty())
        m_heldChanges.takeFirst()();
    if (!isMonitoring())
        return;
    // The copies in the clipboard's queue, oldest first, each applied before the next is seen.
    m_checkAfterLoad = false;
    do {
        checkForChanges();
        while (!m_heldChanges.isEmpty())
            m_heldChanges.takeFirst()();
    } while (!m_pendingSnapshots.isEmpty());
}

ClipboardManager::~ClipboardManager()
{
    m_timer.cancel();
}

void ClipboardManager::setHistory(QList<ClipboardItem> history)
{
    m_history = std::move(history);
    // Raised before the list is published, so listeners that compare versions see the new one.
    ++m_historyVersion;
    Q_EMIT historyChanged();
    if (m_autosave)
        m_historyStore.save(m_history);
}

void ClipboardManager::saveNow()
{
    // The quit's save: what waited for a later turn would never get one.
    takeInEverything();
    m_historyStore.saveNow(m_history);
}

void ClipboardManager::observeSettings()
{
    // Settings emit before they store the value; act on a later turn, as the value is then final.
    connect(&m_services.settings, &SettingsManager::monitorClipboardChanged, this, [this](bool on) {
        m_services.scheduler.post(this, [this, on] {
            if (on) {
                // Whatever was copied while monitoring was off is not captured.
                m_changeCount = m_services.pasteboard.changeCount();
                startMonitoring();
            } else {
                stopMonitoring();
            }
        });
    });
    connect(&m_services.settings, &SettingsManager::maxHistorySizeChanged, this,
            [this](qint64 size) {
                m_services.scheduler.post(this, [this, size] { trimHistory(size); });
            });
}

void ClipboardManager::startMonitoring()
{
    m_timer.cancel();
    m_timer = m_services.scheduler.every(m_pollInterval, this, [this] { checkForChanges(); });
}

void ClipboardManager::stopMonitoring()
{
    m_timer.cancel();
    m_pendingSnapshots.clear();
}

void ClipboardManager::scheduleCheck()
{
    if (!isMonitoring() || m_checkScheduled)
        return;
    m_checkScheduled = true;
    // A later turn: a writer that emits changed() inside its write has finished it by then.
    m_services.scheduler.post(this, [this] {
        m_checkScheduled = false;
        if (isMonitoring())
            checkForChanges();
    });
}

void ClipboardManager::checkForChanges()
{
    // Copies wait in the queue until the whole history is there to compare them with.
    if (m_historyStore.isLoading()) {
        m_checkAfterLoad = true;
        return;
    }
    m_pendingSnapshots.append(m_services.pasteboard.takeSnapshots());
    // Up to the stored count everything was seen; our own writes are never taken in.
    while (!m_pendingSnapshots.isEmpty() &&
           (m_pendingSnapshots.first().changeCount <= m_changeCount ||
            m_pendingSnapshots.first().ownWrite)) {
        m_changeCount = std::max(m_changeCount, m_pendingSnapshots.takeFirst().changeCount);
    }
    if (m_pendingSnapshots.isEmpty()) {
        const qint64 count = m_services.pasteboard.changeCount();
        if (count == m_changeCount)
            return;
        // Stored before examining, so a dropped copy is not examined again.
        m_changeCount = count;
        if (!m_services.pasteboard.holdsOwnWrite())
            checkClipboard();
        return;
    }
    // One copy per turn, so each copy's insertion lands before the next copy is compared with
    // the newest item.
    const PasteboardSnapshot next = m_pendingSnapshots.takeFirst();
    m_changeCount = next.changeCount;
    checkClipboard(next.content);
    if (!m_pendingSnapshots.isEmpty())
        scheduleCheck();
}

ClipboardItem ClipboardManager::makeItem(ClipboardItem::ClipboardType type, const QString &content,
                                         const std::optional<SourceApp> &source) const
{
    ClipboardItem item;
    item.type = type;
    item.content = content;
    item.timestamp = m_services.clock.now();
    item.sourceApp = source;
    return item;
}

void ClipboardManager::checkClipboard()
{
    checkClipboard(m_services.pasteboard.content());
}

void ClipboardManager::checkClipboard(const PasteboardContent &content)
{
    const QStringList &types = content.types;
    // What the clipboard holds when the program starts may be a clip deleted before.
    const bool startLook = !types.isEmpty() && !std::exchange(m_lookedAtClipboard, true);
    const std::optional<SourceApp> source = currentSourceApp();
    const SettingsManager &settings = m_services.settings;

    if (source && source->bundleIdentifier &&
        settings.ignoredAppBundleIDs().contains(*source->bundleIdentifier))
        return;
    if (settings.ignoreConfidentialContent() && types.contains(PasteboardType::Concealed))
        return;
    if (settings.ignoreTransientContent() && types.contains(PasteboardType::Transient))
        return;

    if (types.contains(PasteboardType::PNG) || types.contains(PasteboardType::TIFF)) {
        auto bytes = content.dataForType(PasteboardType::PNG);
        if (!bytes || bytes->isEmpty())
            bytes = content.dataForType(PasteboardType::TIFF);
        if (bytes && !bytes->isEmpty()) {
            buildImageItem(*bytes, source, std::nullopt, startLook);
            return;
        }
    }

    if (types.contains(PasteboardType::FileURL) && !content.fileURLs.isEmpty()) {
        const QList<QUrl> urls = withFolderSlashes(content.fileURLs);
        if (urls.size() == 1 && isImageFileExtension(urls.first().path())) {
            buildImageItemFromFile(urls.first(), source, startLook);
            return;
        }
        takeInCopy(makeFileItem(urls, m_services.clock.now(), source), startLook);
        return;
    }

    if (types.contains(PasteboardType::URL)) {
        if (const auto text = content.stringForType(PasteboardType::URL)) {
            const QString trimmed = trimSpaceAndNewlines(*text);
            if (!trimmed.isEmpty() && looksLikeLink(trimmed)) {
                takeInCopy(makeItem(ClipboardItem::ClipboardType::Url, trimmed, source), startLook);
                return;
            }
        }
    }

    const auto string = content.stringForType(PasteboardType::String);
    if (!string)
        return;
    const QString trimmed = trimSpaceAndNewlines(*string);
    if (trimmed.isEmpty())
        return;
    if (!containsWhiteSpace(trimmed) && !emailPattern().match(trimmed).hasMatch() &&
        looksLikeLink(trimmed))
        takeInCopy(makeItem(ClipboardItem::ClipboardType::Url, trimmed, source), startLook);
    else
        takeInCopy(makeItem(ClipboardItem::ClipboardType::Text, *string, source), startLook);
}

void ClipboardManager::takeInCopy(ClipboardItem item, bool startLook)
{
    const QString key = item.identityKey();
    if (startLook && m_deletedClip.isSet() && m_deletedClip.matches(markKeyOf(item))) {
        // Still the clip deleted in an earlier run (a crash gave that run no last turn): it
        // stays deleted, and the mark stays for a start after another crash.
        logLine(QStringLiteral("[ClipboardManager] The clipboard holds a clip deleted earlier; "
                               "not taken in again"));
        deleteItemFiles(item);
        m_clipboardKey = key;
        return;
    }
    // The clipboard moved on: the deleted clip is no longer on it.
    m_deletedClip.clear();
    m_clipboardKey = key;
    addToHistory(std::move(item));
}

std::optional<SourceApp> ClipboardManager::currentSourceApp() const
{
    const std::optional<QString> own = Workspace::OwnBundleIdentifier;
    std::optional<RunningApplication> chosen = m_services.workspace.frontmostApplication();
    if (!chosen || sameIdentifier(chosen->bundleIdentifier, own)) {
        chosen.reset();
        for (const RunningApplication &app : m_services.workspace.runningApplications()) {
            if (app.isRegular && !sameIdentifier(app.bundleIdentifier, own)) {
                chosen = app;
                break;
            }
        }
    }
    if (!chosen)
        return std::nullopt;
    SourceApp source;
    source.bundleIdentifier = chosen->bundleIdentifier;
    source.name =
        chosen->localizedName.isEmpty() ? QStringLiteral("Unknown") : chosen->localizedName;
    if (!chosen->icon.isNull() && chosen->bundleIdentifier)
        ItemImages::cacheAppIcon(*chosen->bundleIdentifier, chosen->icon);
    return source;
}

bool ClipboardManager::looksLikeLink(const QString &text)
{
    const QString t = trimSpaceAndNewlines(text);
    if (t.isEmpty() || containsWhiteSpace(t) || emailPattern().match(t).hasMatch())
        return false;
    const auto url = parseURL(t);
    if (!url)
        return false;
    if (url->scheme().isEmpty() && !t.contains(QLatin1Char('.')))
        return false;
    if (!url->scheme().isEmpty())
        return !url->host().isEmpty();
    if (!bareDomainPattern().match(t).hasMatch())
        return false;
    const auto withScheme = parseURL(QStringLiteral("https://") + t);
    return withScheme && !withScheme->host().isEmpty();
}

void ClipboardManager::buildImageItem(QByteArray bytes, std::optional<SourceApp> source,
                                      std::optional<QUrl> fileURL, bool startLook)
{
    const QDateTime now = m_services.clock.now();
    const ImageStore store = m_services.imageStore;
    auto work = [store, now, bytes = std::move(bytes), source = std::move(source),
                 fileURL = std::move(fileURL)]() -> std::optional<ClipboardItem> {
        QByteArray data = bytes;
        if (fileURL && bytes.isNull()) {
            // Only regular files up to the cap: a pipe named like a picture would block here.
            BlobFile::ReadResult file = BlobFile::read(fileURL->toLocalFile(), MaxImageFileBytes);
            if (file.status == BlobFile::Status::TooLarge) {
                logLine(QStringLiteral("[ClipboardManager] Copied image file of %1 bytes is over "
                                       "the %2-byte limit; added as a file")
                            .arg(file.size)
                            .arg(MaxImageFileBytes));
                return makeFileItem({*fileURL}, now, source);
            }
            if (!file.ok()) {
                QString line = QStringLiteral("[ClipboardManager] Copied image file not added: ") +
                               file.reason(MaxImageFileBytes);
                if (file.size >= 0)
                    line += QStringLiteral(" (%1 bytes)").arg(file.size);
                logLine(line);
                return std::nullopt;
            }
            data = std::move(file.bytes);
        }
        ClipboardItem item;
        item.type = ClipboardItem::ClipboardType::Image;
        item.timestamp = now;
        item.content = ItemImages::imageCaption(data);
        item.hasImage = true;
        item.imageHash = computeImageHash(data);
        item.sourceApp = source;
        if (fileURL)
            item.fileURLs = QList<QUrl>{*fileURL};
        // An item whose picture is not on disk would be an empty card: it is not added.
        QString error;
        if (!store.write(item.id, data, &error)) {
            logLine(QStringLiteral("[ClipboardManager] Image of %1 bytes not added: cannot write "
                                   "its file: %2")
                        .arg(data.size())
                        .arg(error));
            return std::nullopt;
        }
        return item;
    };
    m_services.scheduler.background(std::move(work), this,
                                    [this, startLook](std::optional<ClipboardItem> item) {
                                        if (item)
                                            takeInCopy(std::move(*item), startLook);
                                    });
}

void ClipboardManager::buildImageItemFromFile(const QUrl &url, std::optional<SourceApp> source,
                                              bool startLook)
{
    // Null bytes: the worker reads the file itself.
    buildImageItem(QByteArray(), std::move(source), url, startLook);
}

void ClipboardManager::deleteItemFiles(const ClipboardItem &item) const
{
    if (item.hasImage) {
        m_services.imageStore.remove(item.id);
        ItemImages::forgetImage(item.id);
    }
    if (item.hasRTF)
        m_services.rtfStore.remove(item.id);
}

void ClipboardManager::addToHistory(ClipboardItem item)
{
    const QString key = item.identityKey();
    if (!m_history.isEmpty() && m_history.first().identityKey() == key) {
        if (item.id != m_history.first().id)
            deleteItemFiles(item);
        later([this, key] { refreshNewestItem(key); });
        return;
    }
    if (item.type == ClipboardItem::ClipboardType::Text ||
        item.type == ClipboardItem::ClipboardType::Url)
        // A copy just made: its text is in memory, whole.
        item.detectedTags = ContentDetector::detect(item.content.whole().text());
    item.completeImageHash();
    later([this, key, item = std::move(item)]() mutable { insertNewItem(key, std::move(item)); });
}

void ClipboardManager::refreshNewestItem(const QString &key)
{
    if (holdWhileLoading([=, this] { refreshNewestItem(key); }))
        return;
    if (m_history.isEmpty() || m_history.first().identityKey() != key)
        return;
    QList<ClipboardItem> copy = m_history;
    copy.first().timestamp = m_services.clock.now();
    const ClipboardItem renewed = copy.first();
    setHistory(std::move(copy));
    Q_EMIT captured(renewed);
}

void ClipboardManager::insertNewItem(const QString &key, ClipboardItem item)
{
    if (holdWhileLoading([=, this] { insertNewItem(key, item); }))
        return;
    if (m_services.settings.deduplicateItems() && m_knownIdentifiers.contains(key)) {
        const auto it =
            std::find_if(m_history.cbegin(), m_history.cend(),
                         [&key](const ClipboardItem &i) { return i.identityKey() == key; });
        if (it != m_history.cend()) {
            QList<ClipboardItem> copy = m_history;
            ClipboardItem moved = copy.takeAt(it - m_history.cbegin());
            if (item.id != moved.id)
                deleteItemFiles(item);
            moved.timestamp = m_services.clock.now();
            copy.prepend(moved);
            setHistory(std::move(copy));
            Q_EMIT captured(moved);
            return;
        }
    }
    QList<ClipboardItem> copy = m_history;
    copy.prepend(item);
    setHistory(std::move(copy));
    m_knownIdentifiers.insert(key);
    dropPendingDeletion(item.id);
    if (item.type == ClipboardItem::ClipboardType::Url && m_services.settings.detectLinks())
        fetchLinkMetadata(item);
    trimHistory(m_services.settings.maxHistorySize());
    Q_EMIT captured(item);
}

void ClipboardManager::trimHistory(qint64 maximum)
{
    ensureLoaded();
    if (maximum < 1 || m_history.size() <= maximum)
        return;
    qint64 excess = m_history.size() - maximum;
    for (qsizetype i = m_history.size() - 1; i >= 0 && excess > 0; --i) {
        const ClipboardItem &item = m_history.at(i);
        if (isItemProtected && isItemProtected(item.id))
            continue;
        m_knownIdentifiers.remove(item.identityKey());
        deleteItemFiles(item);
        QList<ClipboardItem> copy = m_history;
        copy.removeAt(i);
        setHistory(std::move(copy));
        --excess;
    }
}

void ClipboardManager::requestLinkMetadata(const ClipboardItem &item)
{
    // The caller's copy may be older than the history: a card drawn before the answer arrived.
    const qsizetype index = indexOf(item.id);
    const ClipboardItem &current = index >= 0 ? m_history.at(index) : item;
    if (m_services.settings.detectLinks() && current.type == ClipboardItem::ClipboardType::Url &&
        !current.linkMetadata)
        fetchLinkMetadata(current);
}

void ClipboardManager::fetchLinkMetadata(const ClipboardItem &item)
{
    const QUuid id = item.id;
    const WholeText link = item.content.whole();
    if (!link)
        return; // no preview of another address than the link's
    // One request per item and link until its answer is applied: a failed fetch is not
    // remembered by the service, so asking again meanwhile would fetch the page again.
    const auto pending = m_linkRequests.constFind(id);
    if (pending != m_linkRequests.cend() && *pending == link.text())
        return;
    m_linkRequests.insert(id, link.text());
    m_services.linkMetadataService.fetch(
        link.text(), [guard = QPointer<ClipboardManager>(this), id,
                      text = link.text()](LinkMetadataPtr metadata) {
            if (!guard)
                return;
            if (!metadata) {
                guard->forgetLinkRequest(id, text);
                return;
            }
            guard->m_services.scheduler.post(guard, [manager = guard.data(), id, text, metadata] {
                manager->forgetLinkRequest(id, text);
                manager->applyLinkMetadata(id, metadata);
            });
        });
}

void ClipboardManager::forgetLinkRequest(const QUuid &id, const QString &text)
{
    const auto it = m_linkRequests.constFind(id);
    if (it != m_linkRequests.cend() && *it == text)
        m_linkRequests.erase(it);
}

void ClipboardManager::applyLinkMetadata(const QUuid &id, LinkMetadataPtr metadata)
{
    if (holdWhileLoading([=, this] { applyLinkMetadata(id, metadata); }))
        return;
    const auto it = std::find_if(m_history.cbegin(), m_history.cend(),
                                 [&id](const ClipboardItem &i) { return i.id == id; });
    if (it == m_history.cend())
        return;
    QList<ClipboardItem> copy = m_history;
    copy[it - m_history.cbegin()].linkMetadata = std::move(metadata);
    setHistory(std::move(copy));
}

void ClipboardManager::cleanupOrphanedFiles()
{
    ensureLoaded();
    // After a history file that could not be read, every stored file would look orphaned.
    if (m_historyStore.lastLoadFailed())
        return;
    const QDateTime now = m_services.clock.now();
    const ImageStore images = m_services.imageStore;
    const RTFStore rtf = m_services.rtfStore;
    const LinkImageStore linkImages = m_services.linkImageStore;
    const QString historyPath = m_historyStore.filePath();
    // The history as it is now (a shared list: later changes make a new one), gone through on
    // the worker: a large one's ids take milliseconds the user may be typing in.
    m_services.scheduler.background(
        [images, rtf, linkImages, history = m_history, now, historyPath] {
            IdSet ids;
            QList<QUrl> links;
            for (const ClipboardItem &item : history) {
                ids.insert(item.id);
                if (item.type == ClipboardItem::ClipboardType::Url) {
                    if (const auto url = parseURL(item.content.whole().text()))
                        links.append(*url);
                }
            }
            // A history kept aside as unreadable still names its files: they are not orphans.
            const auto keptAside = keptAsideReferences(historyPath);
            if (!keptAside)
                return;
            const IdSet liveIds = ids + keptAside->ids;
            // What an import wrote before it was cut short goes now, however young.
            ImportJournal::cleanUp(QFileInfo(historyPath).absolutePath(), liveIds, images, rtf);
            images.removeOrphans(liveIds, now);
            rtf.removeOrphans(liveIds, now);
            linkImages.pruneOrphans(links + keptAside->links, now);
        });
}

qsizetype ClipboardManager::indexOf(const QUuid &id) const
{
    const auto it = std::find_if(m_history.cbegin(), m_history.cend(),
                                 [&id](const ClipboardItem &i) { return i.id == id; });
    return it == m_history.cend() ? -1 : it - m_history.cbegin();
}

bool ClipboardManager::copyToPasteboard(const ClipboardItem &item, bool bump)
{
    const std::optional<PasteboardContent> content = pasteboardContent(item);
    if (!content)
        return false; // the clipboard keeps what it holds
    // One write replaces the whole clipboard, also when there is nothing to offer.
    m_services.pasteboard.write(*content);
    if (item.identityKey() != m_clipboardKey) {
        m_clipboardKey = item.identityKey();
        m_deletedClip.clear();
    }
    if (bump)
        m_services.scheduler.post(this, [this, item] { moveToTop(item); });
    return true;
}

std::optional<PasteboardContent>
ClipboardManager::pasteboardContent(const ClipboardItem &item) const
{
    PasteboardContent content;
    switch (item.type) {
    case ClipboardItem::ClipboardType::Text: {
        WholeText text = item.content.whole();
        if (!text)
            return std::nullopt;
        // Without its rich-text file the item goes out as plain text.
        if (item.hasRTF) {
            if (const auto rtf = m_services.rtfStore.read(item.id))
                content.setData(PasteboardType::RTF, *rtf);
        }
        content.setString(PasteboardType::String, std::move(text).text());
        break;
    }
    case ClipboardItem::ClipboardType::Image:
        writeImage(item, content);
        break;
    case ClipboardItem::ClipboardType::File:
        if (item.fileURLs && !item.fileURLs->isEmpty())
            content.setFileURLs(*item.fileURLs);
        break;
    case ClipboardItem::ClipboardType::Url: {
        const WholeText text = item.content.whole();
        if (!text)
            return std::nullopt;
        if (parseURL(text.text()))
            content.setString(PasteboardType::URL, text.text());
        content.setString(PasteboardType::String, text.text());
        break;
    }
    }
    return content;
}

void ClipboardManager::writeImage(const ClipboardItem &item, PasteboardContent &content) const
{
    // An image copied as a file goes back as that file while it is still there.
    if (item.fileURLs && !item.fileURLs->isEmpty() && allFilesExist(*item.fileURLs)) {
        content.setFileURLs(*item.fileURLs);
        return;
    }
    std::optional<QByteArray> bytes = m_services.imageStore.read(item.id);
    if (!bytes && item.imageData)
        bytes = item.imageData;
    if (bytes) {
        if (const auto data = pasteboardImageData(*bytes)) {
            content.setData(data->second, data->first);
            return;
        }
    }
    const QImage image = ItemImages::loadImage(item, m_services.imageStore);
    if (image.isNull())
        return;
    const QByteArray png = ImageUtils::encodePNG(image);
    if (!png.isEmpty())
        content.setData(PasteboardType::PNG, png);
}

void ClipboardManager::moveToTop(const ClipboardItem &item)
{
    if (holdWhileLoading([=, this] { moveToTop(item); }))
        return;
    const qsizetype index = indexOf(item.id);
    // The current entry wins over the caller's copy; a deleted item comes back as passed.
    ClipboardItem moved = index >= 0 ? m_history.at(index) : item;
    QList<ClipboardItem> copy = m_history;
    copy.removeIf([&moved](const ClipboardItem &i) { return i.id == moved.id; });
    moved.timestamp = m_services.clock.now();
    moved.completeImageHash();
    copy.prepend(moved);
    setHistory(std::move(copy));
    // An item brought back is live again: no sweep may take its files.
    m_knownIdentifiers.insert(moved.identityKey());
    dropPendingDeletion(moved.id);
}

void ClipboardManager::deleteItem(const ClipboardItem &item)
{
    m_services.scheduler.post(this, [this, id = item.id] { removeDeleted(id); });
}

void ClipboardManager::dropDeletedClipKeptByACrash()
{
    // Held until the whole history is in, like any deletion.
    if (holdWhileLoading([this] { dropDeletedClipKeptByACrash(); }))
        return;
    const QUuid id = m_deletedClip.deletedId();
    const qsizetype index = id.isNull() ? -1 : indexOf(id);
    if (index < 0 || !m_deletedClip.matches(markKeyOf(m_history.at(index))))
        return;
    logLine(QStringLiteral("[ClipboardManager] The history holds a clip deleted just before the "
                           "last run ended; it stays deleted"));
    const ClipboardItem item = m_history.at(index);
    QList<ClipboardItem> copy = m_history;
    copy.removeAt(index);
    setHistory(std::move(copy));
    m_knownIdentifiers.remove(item.identityKey());
    deleteItemFiles(item);
    Q_EMIT itemDeleted(id);
}

void ClipboardManager::removeDeleted(const QUuid &id)
{
    if (holdWhileLoading([=, this] { removeDeleted(id); }))
        return;
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    // The entry as it is now, not the caller's snapshot: an undo must not bring back stale fields.
    const ClipboardItem current = m_history.at(index);
    // On disk before the history without it can be: no start takes it in again from the
    // clipboard, whenever the program ends.
    if (!m_clipboardKey.isEmpty() && current.identityKey() == m_clipboardKey)
        m_deletedClip.set(markKeyOf(current), current.id);
    m_deletedItems.append({current, index, m_services.clock.now()});
    QList<ClipboardItem> copy = m_history;
    copy.removeAt(index);
    setHistory(std::move(copy));
    m_knownIdentifiers.remove(current.identityKey());
    if (!m_undoCleanupTimer.isActive())
        startUndoCleanupTimer();
    Q_EMIT itemDeleted(id);
}

void ClipboardManager::undoDelete()
{
    m_services.scheduler.post(this, [this] { restoreDeleted(); });
}

void ClipboardManager::restoreDeleted()
{
    if (holdWhileLoading([=, this] { restoreDeleted(); }))
        return;
    if (m_deletedItems.isEmpty())
        return;
    const DeletedItemRecord record = m_deletedItems.takeLast();
    // Too late: the record is dropped and its files are left to the next launch's orphan sweep.
    if (isExpired(record, m_services.clock.now()))
        return;
    // Already back by another road; a second entry with the same id must never appear.
    if (indexOf(record.item.id) >= 0)
        return;
    QList<ClipboardItem> copy = m_history;
    copy.insert(std::min(record.index, copy.size()), record.item);
    setHistory(std::move(copy));
    m_knownIdentifiers.insert(record.item.identityKey());
    if (record.item.identityKey() == m_clipboardKey)
        m_deletedClip.clear();
}

void ClipboardManager::startUndoCleanupTimer()
{
    m_undoCleanupTimer.cancel();
    m_undoCleanupTimer =
        m_services.scheduler.every(UndoCleanupInterval, this, [this] { purgeExpiredDeletions(); });
}

void ClipboardManager::purgeExpiredDeletions()
{
    const QDateTime now = m_services.clock.now();
    purgeDeletions([&now](const DeletedItemRecord &record) { return isExpired(record, now); });
}

void ClipboardManager::endUndoWindow()
{
    purgeDeletions([](const DeletedItemRecord &) { return true; });
}

void ClipboardManager::purgeDeletions(const std::function<bool(const DeletedItemRecord &)> &isFinal)
{
    QList<QUuid> purged;
    for (const DeletedItemRecord &record : std::as_const(m_deletedItems)) {
        if (!isFinal(record))
            continue;
        // An item that came back into the history keeps its files and is not reported.
        if (indexOf(record.item.id) >= 0)
            continue;
        deleteItemFiles(record.item);
        purged.append(record.item.id);
    }
    m_deletedItems.removeIf(isFinal);
    if (m_deletedItems.isEmpty()) {
        m_undoCleanupTimer.cancel();
        m_undoCleanupTimer = TaskHandle();
    }
    if (!purged.isEmpty() && onItemsPurged)
        onItemsPurged(purged);
}

void ClipboardManager::dropPendingDeletion(const QUuid &id)
{
    m_deletedItems.removeIf([&id](const DeletedItemRecord &r) { return r.item.id == id; });
}

bool ClipboardManager::isPendingDeletion(const QUuid &id) const
{
    return std::any_of(m_deletedItems.cbegin(), m_deletedItems.cend(),
                       [&id](const DeletedItemRecord &r) { return r.item.id == id; });
}

ClipboardItem ClipboardManager::rebuild(const ClipboardItem &old, const QString &text,
                                        bool rich) const
{
    ClipboardItem item;
    item.id = old.id;
    item.timestamp = old.timestamp;
    item.imageData = old.imageData;
    item.hasImage = old.hasImage;
    item.imageHash = old.imageHash;
    item.fileURLs = old.fileURLs;
    item.sourceApp = old.sourceApp;
    item.completeImageHash();
    item.content = text;
    item.type = looksLikeLink(text) ? ClipboardItem::ClipboardType::Url
                                    : ClipboardItem::ClipboardType::Text;
    if (item.type == ClipboardItem::ClipboardType::Url)
        item.linkMetadata = old.linkMetadata;
    item.hasRTF = rich;
    item.detectedTags = ContentDetector::detect(text);
    return item;
}

void ClipboardManager::replaceEntry(qsizetype index, const ClipboardItem &old,
                                    const ClipboardItem &updated)
{
    QList<ClipboardItem> copy = m_history;
    copy[index] = updated;
    setHistory(std::move(copy));
    m_knownIdentifiers.remove(old.identityKey());
    m_knownIdentifiers.insert(updated.identityKey());
}

void ClipboardManager::refreshLink(const ClipboardItem &old, const ClipboardItem &updated)
{
    if (updated.type != ClipboardItem::ClipboardType::Url)
        return;
    if (old.type == ClipboardItem::ClipboardType::Url && old.content == updated.content)
        return;
    // An edit is a deliberate link: fetched whatever the link-detection setting says.
    fetchLinkMetadata(updated);
}

void ClipboardManager::updateText(const ClipboardItem &item, const QString &text)
{
    updateEditedText(item, text, std::nullopt);
}

void ClipboardManager::updateEditedText(const ClipboardItem &item, const QString &plainText,
                                        std::optional<QByteArray> rtf)
{
    m_services.scheduler.post(this, [this, id = item.id, plainText, rtf = std::move(rtf)] {
        applyTextEdit(id, plainText, rtf);
    });
}

void ClipboardManager::applyTextEdit(const QUuid &id, const QString &text,
                                     const std::optional<QByteArray> &rtf)
{
    if (holdWhileLoading([=, this] { applyTextEdit(id, text, rtf); }))
        return;
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    const ClipboardItem old = m_history.at(index);
    const QString trimmed = trimSpaceAndNewlines(text);
    // The file is written before the history names it. Without new rich text the old file goes:
    // a file left behind would bring back the old formatting when the history is next read.
    if (rtf)
        m_services.rtfStore.save(*rtf, id);
    else if (old.hasRTF)
        m_services.rtfStore.remove(id);
    const ClipboardItem updated = rebuild(old, trimmed, rtf.has_value());
    replaceEntry(index, old, updated);
    refreshLink(old, updated);
}

void ClipboardManager::upsertRemoteItem(const ClipboardItem &item)
{
    ensureLoaded();
    QList<ClipboardItem> copy = m_history;
    const qsizetype index = indexOf(item.id);
    if (index >= 0) {
        m_knownIdentifiers.remove(copy.at(index).identityKey());
        copy.removeAt(index);
    }
    // Entries with the same timestamp stay before the item.
    const auto position = std::find_if(copy.cbegin(), copy.cend(), [&item](const ClipboardItem &i) {
        return i.timestamp < item.timestamp;
    });
    copy.insert(position - copy.cbegin(), item);
    m_knownIdentifiers.insert(item.identityKey());
    dropPendingDeletion(item.id);
    setHistory(std::move(copy));
}

void ClipboardManager::removeItems(const IdSet &ids)
{
    ensureLoaded();
    if (ids.isEmpty())
        return;
    bool any = false;
    for (const ClipboardItem &item : std::as_const(m_history)) {
        if (!ids.contains(item.id))
            continue;
        any = true;
        m_knownIdentifiers.remove(item.identityKey());
        deleteItemFiles(item);
    }
    if (!any)
        return;
    QList<ClipboardItem> copy = m_history;
    copy.removeIf([&ids](const ClipboardItem &i) { return ids.contains(i.id); });
    setHistory(std::move(copy));
}

std::pair<qsizetype, IdHash<QUuid>> ClipboardManager::importItems(const QList<ClipboardItem> &items)
{
    std::optional<ImportMerge> merge = mergeImport(importBase(), items);
    removeImportDuplicateFiles(*merge, m_services.imageStore, m_services.rtfStore);
    const auto result = std::make_pair(merge->added, merge->idMap);
    applyImport(std::move(*merge));
    return result;
}

ImportBase ClipboardManager::importBase() const
{
    ensureLoaded();
    ImportBase base;
    base.version = m_historyVersion;
    base.history = m_history;
    base.knownIdentifiers = m_knownIdentifiers;
    base.pendingDeletions.reserve(m_deletedItems.size());
    for (const DeletedItemRecord &record : m_deletedItems)
        base.pendingDeletions.append(record.item.id);
    return base;
}

bool ClipboardManager::applyImport(ImportMerge &&merge)
{
    ensureLoaded();
    if (merge.baseVersion != m_historyVersion ||
        merge.basePendingDeletions.size() != m_deletedItems.size())
        return false;
    for (qsizetype i = 0; i < m_deletedItems.size(); ++i) {
        if (m_deletedItems[i].item.id != merge.basePendingDeletions[i])
            return false;
    }
    m_knownIdentifiers = std::move(merge.knownIdentifiers);
    for (const QUuid &id : std::as_const(merge.revivedDeletions))
        dropPendingDeletion(id);
    if (merge.added > 0)
        setHistory(std::move(merge.history));
    return true;
}

void ClipboardManager::removeImportDuplicateFiles(const ImportMerge &merge,
                                                  const ImageStore &images, const RTFStore &rtf)
{
    for (const ClipboardItem &item : merge.orphanedDuplicates) {
        if (item.hasImage) {
            images.remove(item.id);
            ItemImages::forgetImage(item.id);
        }
        if (item.hasRTF)
            rtf.remove(item.id);
    }
}

void ClipboardManager::clearHistory(bool includingPinned)
{
    m_services.scheduler.post(this, [this, includingPinned] {
        performClear(includingPinned);
        // A running application keeps a history file: the empty list follows on the usual
        // debounce (clearing dropped the pending write with the removed file).
        if (m_history.isEmpty() && m_autosave)
            m_historyStore.save(m_history);
    });
}

void ClipboardManager::clearHistoryNow(bool includingPinned)
{
    ensureLoaded();
    performClear(includingPinned);
    if (!m_history.isEmpty())
        m_historyStore.saveNow(m_history);
}

void ClipboardManager::performClear(bool includingPinned)
{
    ensureLoaded();
    QList<ClipboardItem> kept;
    if (!includingPinned && isItemProtected) {
        for (const ClipboardItem &item : std::as_const(m_history)) {
            if (isItemProtected(item.id))
                kept.append(item);
        }
    }
    IdSet keptIds;
    for (const ClipboardItem &item : std::as_const(kept))
        keptIds.insert(item.id);

    // Removed entries, then pending deletions; never a kept item, never one id twice.
    QList<ClipboardItem> purged;
    IdSet purgedIds;
    const auto addPurged = [&](const ClipboardItem &item) {
        if (keptIds.contains(item.id) || purgedIds.contains(item.id))
            return;
        purgedIds.insert(item.id);
        purged.append(item);
    };
    for (const ClipboardItem &item : std::as_const(m_history))
        addPurged(item);
    for (const DeletedItemRecord &record : std::as_const(m_deletedItems))
        addPurged(record.item);

    setHistory(kept);
    m_knownIdentifiers.clear();
    for (const ClipboardItem &item : std::as_const(kept))
        m_knownIdentifiers.insert(item.identityKey());
    m_deletedItems.clear();
    m_undoCleanupTimer.cancel();
    m_undoCleanupTimer = TaskHandle();

    if (!kept.isEmpty()) {
        for (const ClipboardItem &item : std::as_const(purged))
            deleteItemFiles(item);
        const bool keepsLink = std::any_of(kept.cbegin(), kept.cend(), [](const ClipboardItem &i) {
            return i.type == ClipboardItem::ClipboardType::Url;
        });
        if (!keepsLink)
            m_services.linkImageStore.removeAll();
    } else {
        m_historyStore.clear();
        m_services.imageStore.removeAll();
        m_services.linkImageStore.removeAll();
        m_services.rtfStore.removeAll();
        for (const ClipboardItem &item : std::as_const(purged)) {
            if (item.hasImage)
                ItemImages::forgetImage(item.id);
        }
    }

    if (onItemsPurged) {
        QList<QUuid> ids;
        ids.reserve(purged.size());
        for (const ClipboardItem &item : std::as_const(purged))
            ids.append(item.id);
        onItemsPurged(ids);
    }
}

std::optional<QUuid> ClipboardManager::seedTutorialItems()
{
    ensureLoaded();
    const QString bundle = Workspace::OwnBundleIdentifier;
    if (qGuiApp) {
        const QIcon icon = QGuiApplication::windowIcon();
        if (!icon.isNull())
            ItemImages::cacheAppIcon(bundle, icon);
    }
    const QDateTime now = m_services.clock.now();
    std::optional<QUuid> first;
    const QStringList &texts = TutorialItems::texts();
    for (qsizetype t = 0; t < texts.size(); ++t) {
        ClipboardItem item;
        item.content = texts.at(t);
        item.timestamp = now.addSecs(t);
        item.type = ClipboardItem::ClipboardType::Text;
        item.sourceApp = SourceApp{bundle, QStringLiteral("Stashwell")};
        QList<ClipboardItem> copy = m_history;
        copy.prepend(item);
        setHistory(std::move(copy));
        m_knownIdentifiers.insert(item.identityKey());
        if (t == 0)
            first = item.id;
    }
    // The caller pins the first of them next: the pinboard must never reach the disk before
    // the items it names.
    m_historyStore.saveNow(m_history);
    return first;
}

} // namespace sw
