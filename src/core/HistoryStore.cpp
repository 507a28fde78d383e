#include "core/HistoryStore.h"

#include "core/JsonWriter.h"
#include "core/Log.h"
#include "core/RTFStore.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/StoragePaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace sw {

namespace {

constexpr std::chrono::milliseconds SaveDebounce(1500);

QList<CodableClipboardItem> toCodable(const QList<ClipboardItem> &items)
{
    QList<CodableClipboardItem> out;
    out.reserve(items.size());
    for (const ClipboardItem &item : items)
        out.append(CodableClipboardItem::fromItem(item));
    return out;
}

} // namespace

struct HistoryStore::State
{
    QString filePath;

    QMutex pendingLock; // guards pending and pendingSequence only
    std::optional<QList<CodableClipboardItem>> pending;
    quint64 pendingSequence = 0;

    QMutex writeLock; // serialises file writes and removals
    quint64 lastWritten = 0;

    quint64 nextSequence = 0; // main thread only

    // Writes unless a newer snapshot (or a clear) already reached the file.
    void write(const QList<CodableClipboardItem> &items, quint64 sequence)
    {
        const QByteArray bytes = HistoryStore::encode(items);
        QMutexLocker lock(&writeLock);
        if (sequence < lastWritten)
            return;
        QString error;
        if (!writeFileAtomically(filePath, bytes, &error)) {
            logLine(QStringLiteral("[HistoryStore] Failed to save history: ") + error);
            return;
        }
        lastWritten = sequence;
    }

    void flushPending()
    {
        std::optional<QList<CodableClipboardItem>> items;
        quint64 sequence;
        {
            QMutexLocker lock(&pendingLock);
            items.swap(pending);
            sequence = pendingSequence;
        }
        if (items)
            write(*items, sequence);
    }
};

HistoryStore::HistoryStore(QString filePath, const RTFStore &rtfStore, Scheduler &scheduler,
                           const Clock &clock)
    : m_state(std::make_shared<State>())
    , m_rtfStore(rtfStore)
    , m_scheduler(scheduler)
    , m_clock(clock)
{
    m_state->filePath = std::move(filePath);
    StoragePaths::ensurePrivateDir(QFileInfo(m_state->filePath).absolutePath());
}

HistoryStore::~HistoryStore()
{
    m_debounce.cancel();
}

QString HistoryStore::filePath() const
{
    return m_state->filePath;
}

QByteArray HistoryStore::encode(const QList<CodableClipboardItem> &items)
{
    JsonWriter w;
    w.reserve(items.size() * 512 + 2);
    w.beginArray();
    for (const CodableClipboardItem &item : items)
        item.encode(w);
    w.endArray();
    return w.take();
}

QList<ClipboardItem> HistoryStore::load()
{
    m_lastLoadFailed = false;
    QFile file(m_state->filePath);
    if (!file.exists())
        return {};

    QString error;
    QList<CodableClipboardItem> decoded;
    bool ok = false;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        file.close();
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            error = parseError.errorString();
        } else if (!doc.isArray()) {
            error = QStringLiteral("the file does not hold an array");
        } else {
            const QJsonArray array = doc.array();
            const QSet<QUuid> rtfIds = m_rtfStore.existingIds();
            const auto rtfExists = [&rtfIds](const QUuid &id) { return rtfIds.contains(id); };
            decoded.reserve(array.size());
            ok = true;
            for (qsizetype i = 0; i < array.size() && ok; ++i) {
                const QJsonValue element = array.at(i);
                QString itemError;
                const auto item =
                    element.isObject()
                        ? CodableClipboardItem::decode(element.toObject(), rtfExists, &itemError)
                        : std::nullopt;
                if (!item) {
                    error = QStringLiteral("item %1: %2")
                                .arg(i)
                                .arg(itemError.isEmpty() ? QStringLiteral("is not an object")
                                                         : itemError);
                    ok = false;
                } else {
                    decoded.append(*item);
                }
            }
        }
    }

    if (!ok) {
        logLine(QStringLiteral("[HistoryStore] Failed to load history: ") + error);
        m_lastLoadFailed = true;
        // Keep what could not be read: the next save would otherwise replace it.
        const QString stamp =
            m_clock.now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = m_state->filePath + QStringLiteral(".corrupt-") + stamp;
        for (int n = 2; QFile::exists(aside); ++n)
            aside = m_state->filePath + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') +
                    QString::number(n);
        if (QFile::copy(m_state->filePath, aside))
            StoragePaths::makePrivateFile(aside);
        return {};
    }

    QList<ClipboardItem> items;
    items.reserve(decoded.size());
    for (const CodableClipboardItem &c : decoded)
        items.append(c.toClipboardItem(m_rtfStore));
    return items;
}

void HistoryStore::save(const QList<ClipboardItem> &items)
{
    QList<CodableClipboardItem> codable = toCodable(items);
    {
        QMutexLocker lock(&m_state->pendingLock);
        m_state->pending = std::move(codable);
        m_state->pendingSequence = ++m_state->nextSequence;
    }
    m_debounce.cancel();
    std::weak_ptr<State> weak = m_state;
    Scheduler *scheduler = &m_scheduler;
    m_debounce = m_scheduler.after(SaveDebounce, [weak, scheduler] {
        scheduler->background([weak] {
            if (auto state = weak.lock())
                state->flushPending();
        });
    });
}

void HistoryStore::saveNow(const QList<ClipboardItem> &items)
{
    const QList<CodableClipboardItem> codable = toCodable(items);
    const quint64 sequence = ++m_state->nextSequence;
    {
        // A waiting debounced write now carries this snapshot, so it can never undo it.
        QMutexLocker lock(&m_state->pendingLock);
        if (m_state->pending) {
            m_state->pending = codable;
            m_state->pendingSequence = sequence;
        }
    }
    m_state->write(codable, sequence);
}

void HistoryStore::clear()
{
    const quint64 sequence = ++m_state->nextSequence;
    {
        QMutexLocker lock(&m_state->pendingLock);
        m_state->pending.reset();
    }
    QMutexLocker lock(&m_state->writeLock);
    QFile::remove(m_state->filePath);
    m_state->lastWritten = sequence;
}

} // namespace sw
