#include "core/ClipboardManager.h"

#include "core/ContentDetector.h"
#include "core/ImageHash.h"
#include "core/ImageStore.h"
#include "core/ItemImages.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "core/UrlText.h"
#include "platform/Clock.h"
#include "platform/Pasteboard.h"
#include "platform/PasteboardTypes.h"
#include "platform/Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace sw {

namespace {

const QRegularExpression &emailPattern()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}$"));
    return re;
}

const QRegularExpression &bareDomainPattern()
{
    static const QRegularExpression re(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9\\-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9\\-]*[A-Za-z0-9])?)+(/.*)?$"));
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
    return cat == QChar::Separator_Space || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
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
    static const QStringList extensions = {
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("gif"),
        QStringLiteral("bmp"),  QStringLiteral("tiff"), QStringLiteral("tif"),  QStringLiteral("webp"),
        QStringLiteral("heic"), QStringLiteral("heif")};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

bool sameIdentifier(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a == b;
}

} // namespace

ClipboardManager::ClipboardManager(const ClipboardServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_changeCount(services.pasteboard.changeCount())
    , m_historyStore(services.historyFilePath, services.rtfStore, services.scheduler, services.clock)
{
    QList<ClipboardItem> loaded = m_historyStore.load();
    if (!loaded.isEmpty()) {
        m_history = std::move(loaded);
        ++m_historyVersion;
        for (const ClipboardItem &item : m_history)
            m_knownIdentifiers.insert(item.identityKey());
    }
    if (m_services.settings.monitorClipboard()) {
        m_changeCount = m_services.pasteboard.changeCount();
        startMonitoring();
        checkClipboard();
    }
    observeSettings();
    // Autosave only follows later changes, so loading does not write the file back.
    m_autosave = true;
    std::weak_ptr<bool> alive = m_alive;
    m_services.scheduler.post([this, alive] {
        if (alive.lock())
            cleanupOrphanedFiles();
    });
}

ClipboardManager::~ClipboardManager()
{
    m_timer.cancel();
}

void ClipboardManager::setHistory(QList<ClipboardItem> history)
{
    m_history = std::move(history);
    Q_EMIT historyChanged();
    if (m_autosave)
        m_historyStore.save(m_history);
}

void ClipboardManager::saveNow()
{
    m_historyStore.saveNow(m_history);
}

void ClipboardManager::observeSettings()
{
    // Settings emit before they store the value; act on a later turn, as the value is then final.
    std::weak_ptr<bool> alive = m_alive;
    connect(&m_services.settings, &SettingsManager::monitorClipboardChanged, this, [this, alive](bool on) {
        m_services.scheduler.post([this, alive, on] {
            if (!alive.lock())
                return;
            if (on) {
                // Whatever was copied while monitoring was off is not captured.
                m_changeCount = m_services.pasteboard.changeCount();
                startMonitoring();
            } else {
                m_timer.cancel();
            }
        });
    });
    connect(&m_services.settings, &SettingsManager::maxHistorySizeChanged, this, [this, alive](qint64 size) {
        m_services.scheduler.post([this, alive, size] {
            if (alive.lock())
                trimHistory(size);
        });
    });
}

void ClipboardManager::startMonitoring()
{
    m_timer.cancel();
    std::weak_ptr<bool> alive = m_alive;
    m_timer = m_services.scheduler.every(m_pollInterval, [this, alive] {
        if (alive.lock())
            checkForChanges();
    });
}

void ClipboardManager::checkForChanges()
{
    const qint64 count = m_services.pasteboard.changeCount();
    if (count == m_changeCount)
        return;
    // Stored before examining, so a dropped copy is not examined again.
    m_changeCount = count;
    checkClipboard();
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
    const PasteboardContent content = m_services.pasteboard.content();
    const QStringList &types = content.types;
    const std::optional<SourceApp> source = currentSourceApp();
    const SettingsManager &settings = m_services.settings;

    if (source && source->bundleIdentifier && settings.ignoredAppBundleIDs().contains(*source->bundleIdentifier))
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
            buildImageItem(*bytes, source, std::nullopt);
            return;
        }
    }

    if (types.contains(PasteboardType::FileURL) && !content.fileURLs.isEmpty()) {
        const QList<QUrl> &urls = content.fileURLs;
        if (urls.size() == 1 && isImageFileExtension(urls.first().path())) {
            buildImageItemFromFile(urls.first(), source);
            return;
        }
        QStringList names;
        for (const QUrl &url : urls)
            names.append(QFileInfo(url.path()).fileName());
        ClipboardItem item = makeItem(ClipboardItem::ClipboardType::File, names.join(QStringLiteral(", ")), source);
        item.fileURLs = urls;
        addToHistory(std::move(item));
        return;
    }

    if (types.contains(PasteboardType::URL)) {
        if (const auto text = content.stringForType(PasteboardType::URL)) {
            const QString trimmed = trimSpaceAndNewlines(*text);
            if (!trimmed.isEmpty() && looksLikeLink(trimmed)) {
                addToHistory(makeItem(ClipboardItem::ClipboardType::Url, trimmed, source));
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
    if (!containsWhiteSpace(trimmed) && !emailPattern().match(trimmed).hasMatch() && looksLikeLink(trimmed))
        addToHistory(makeItem(ClipboardItem::ClipboardType::Url, trimmed, source));
    else
        addToHistory(makeItem(ClipboardItem::ClipboardType::Text, *string, source));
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
    source.name = chosen->localizedName.isEmpty() ? QStringLiteral("Unknown") : chosen->localizedName;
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
                                      std::optional<QUrl> fileURL)
{
    const QDateTime now = m_services.clock.now();
    const ImageStore store = m_services.imageStore;
    Scheduler &scheduler = m_services.scheduler;
    std::weak_ptr<bool> alive = m_alive;
    scheduler.background([this, alive, &scheduler, store, now, bytes = std::move(bytes),
                          source = std::move(source), fileURL = std::move(fileURL)] {
        ClipboardItem item;
        item.type = ClipboardItem::ClipboardType::Image;
        item.timestamp = now;
        item.content = ItemImages::imageCaption(bytes);
        item.hasImage = true;
        item.imageHash = computeImageHash(bytes);
        item.sourceApp = source;
        if (fileURL)
            item.fileURLs = QList<QUrl>{*fileURL};
        // A failed write is not fatal: the item is kept and readers find no picture.
        store.write(item.id, bytes);
        scheduler.post([this, alive, item = std::move(item)]() mutable {
            if (alive.lock())
                addToHistory(std::move(item));
        });
    });
}

void ClipboardManager::buildImageItemFromFile(const QUrl &url, std::optional<SourceApp> source)
{
    const QDateTime now = m_services.clock.now();
    const ImageStore store = m_services.imageStore;
    Scheduler &scheduler = m_services.scheduler;
    std::weak_ptr<bool> alive = m_alive;
    scheduler.background([this, alive, &scheduler, store, now, url, source = std::move(source)] {
        if (!alive.lock())
            return;
        // Only regular files: a pipe or device named like a picture would block this worker.
        const QFileInfo info(url.toLocalFile());
        if (!info.isFile() || info.size() > MaxImageFileBytes)
            return;
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.read(MaxImageFileBytes + 1);
        if (file.error() != QFileDevice::NoError || bytes.size() > MaxImageFileBytes)
            return;
        ClipboardItem item;
        item.type = ClipboardItem::ClipboardType::Image;
        item.timestamp = now;
        item.content = ItemImages::imageCaption(bytes);
        item.hasImage = true;
        item.imageHash = computeImageHash(bytes);
        item.sourceApp = source;
        item.fileURLs = QList<QUrl>{url};
        store.write(item.id, bytes);
        scheduler.post([this, alive, item = std::move(item)]() mutable {
            if (alive.lock())
                addToHistory(std::move(item));
        });
    });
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
    std::weak_ptr<bool> alive = m_alive;
    if (!m_history.isEmpty() && m_history.first().identityKey() == key) {
        if (item.id != m_history.first().id)
            deleteItemFiles(item);
        m_services.scheduler.post([this, alive, key] {
            if (alive.lock())
                refreshNewestItem(key);
        });
        return;
    }
    if (item.type == ClipboardItem::ClipboardType::Text || item.type == ClipboardItem::ClipboardType::Url)
        item.detectedTags = ContentDetector::detect(item.content);
    item.completeImageHash();
    m_services.scheduler.post([this, alive, key, item = std::move(item)]() mutable {
        if (alive.lock())
            insertNewItem(key, std::move(item));
    });
}

void ClipboardManager::refreshNewestItem(const QString &key)
{
    if (m_history.isEmpty() || m_history.first().identityKey() != key)
        return;
    QList<ClipboardItem> copy = m_history;
    copy.first().timestamp = m_services.clock.now();
    const ClipboardItem renewed = copy.first();
    setHistory(std::move(copy));
    ++m_historyVersion;
    Q_EMIT captured(renewed);
}

void ClipboardManager::insertNewItem(const QString &key, ClipboardItem item)
{
    if (m_services.settings.deduplicateItems() && m_knownIdentifiers.contains(key)) {
        const auto it = std::find_if(m_history.cbegin(), m_history.cend(),
                                     [&key](const ClipboardItem &i) { return i.identityKey() == key; });
        if (it != m_history.cend()) {
            QList<ClipboardItem> copy = m_history;
            ClipboardItem moved = copy.takeAt(it - m_history.cbegin());
            if (item.id != moved.id)
                deleteItemFiles(item);
            moved.timestamp = m_services.clock.now();
            copy.prepend(moved);
            setHistory(std::move(copy));
            ++m_historyVersion;
            Q_EMIT captured(moved);
            return;
        }
    }
    QList<ClipboardItem> copy = m_history;
    copy.prepend(item);
    setHistory(std::move(copy));
    ++m_historyVersion;
    m_knownIdentifiers.insert(key);
    if (item.type == ClipboardItem::ClipboardType::Url && m_services.settings.detectLinks())
        fetchLinkMetadata(item);
    trimHistory(m_services.settings.maxHistorySize());
    Q_EMIT captured(item);
}

void ClipboardManager::trimHistory(qint64 maximum)
{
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
        ++m_historyVersion;
        --excess;
    }
}

void ClipboardManager::requestLinkMetadata(const ClipboardItem &item)
{
    if (m_services.settings.detectLinks() && item.type == ClipboardItem::ClipboardType::Url && !item.linkMetadata)
        fetchLinkMetadata(item);
}

void ClipboardManager::fetchLinkMetadata(const ClipboardItem &item)
{
    std::weak_ptr<bool> alive = m_alive;
    const QUuid id = item.id;
    m_services.linkMetadataService.fetch(item.content, [this, alive, id](LinkMetadataPtr metadata) {
        if (!alive.lock() || !metadata)
            return;
        m_services.scheduler.post([this, alive, id, metadata] {
            if (alive.lock())
                applyLinkMetadata(id, metadata);
        });
    });
}

void ClipboardManager::applyLinkMetadata(const QUuid &id, LinkMetadataPtr metadata)
{
    const auto it = std::find_if(m_history.cbegin(), m_history.cend(),
                                 [&id](const ClipboardItem &i) { return i.id == id; });
    if (it == m_history.cend())
        return;
    QList<ClipboardItem> copy = m_history;
    copy[it - m_history.cbegin()].linkMetadata = std::move(metadata);
    setHistory(std::move(copy));
    ++m_historyVersion;
}

void ClipboardManager::cleanupOrphanedFiles()
{
    // After a history file that could not be read, every stored file would look orphaned.
    if (m_historyStore.lastLoadFailed())
        return;
    QSet<QUuid> ids;
    QList<QUrl> links;
    for (const ClipboardItem &item : m_history) {
        ids.insert(item.id);
        if (item.type == ClipboardItem::ClipboardType::Url) {
            if (const auto url = parseURL(item.content))
                links.append(*url);
        }
    }
    const QDateTime now = m_services.clock.now();
    const ImageStore images = m_services.imageStore;
    const RTFStore rtf = m_services.rtfStore;
    const LinkImageStore linkImages = m_services.linkImageStore;
    m_services.scheduler.background([images, rtf, linkImages, ids, links, now] {
        images.removeOrphans(ids, now);
        rtf.removeOrphans(ids, now);
        linkImages.pruneOrphans(links, now);
    });
}

} // namespace sw
