/*
 * Reads the other application's SQLite store from a private copy and turns its rows into clips and
 * lists. readFolder() copies the database with its side files into a locked temporary folder,
 * opens the copy read-only and runs the list query, then the clip query. Each row arrives as a
 * list of typed values, is decoded through the blob decoder and classifier, and lands in the
 * contents or, for clips, with the caller's sink if there is one. One budget runs through all of
 * it, limiting sizes and carrying the cancel signal. A separate sweep removes the folders of
 * readings that died.
 */
#include "transfer/PasteStoreReader.h"

#include "core/Uuid.h"
#include "platform/Log.h"
#include "platform/StoragePaths.h"
#include "transfer/ImportBudget.h"
#include "transfer/PasteBlobDecoder.h"
#include "transfer/PasteClassifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QUuid>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cmath>

namespace sw {

namespace {

// ListRows::add() reads these columns by position, so the two change together. The left join keeps
// a list without metadata; its index is then null.
const char ListQuery[] = "select l.Z_PK, l.ZRAWTYPE, l.ZNAME, l.ZRAWATTRIBUTES, m.ZINDEX\n"
                         "from ZLISTENTITY l left join ZLISTMETADATAENTITY m on m.ZLIST = l.Z_PK\n"
                         "order by m.ZINDEX";

// addItem() reads these columns by position, 0 to 9. The left joins keep clips without a data row
// or source application, so such a clip still reaches addItem() and is accounted for.
const char ItemQuery[] =
    "select i.ZRAWTYPE, i.ZIDENTIFIER, i.ZTITLE, i.ZTIMESTAMP, i.ZCREATEDAT, i.ZLIST,\n"
    "       i.ZDISPLAYORDERINPINBOARD, d.ZRAWPASTEBOARDITEMS, a.ZNAME, a.ZBUNDLEIDENTIFIER\n"
    "from ZITEMENTITY i\n"
    "left join ZITEMDATAENTITY d on d.Z_PK = i.ZDATA\n"
    "left join ZAPPLICATIONENTITY a on a.Z_PK = i.ZSOURCEAPPLICATION\n"
    "order by i.ZTIMESTAMP desc";

// Seconds between 1970-01-01 and 2001-01-01.
constexpr double ReferenceDateOffset = 978307200.0;

const QString WorkingPrefix = QStringLiteral("stashwell-paste-import-");
const char LockName[] = "/.lock";

// The private copy's folder; removed with everything in it when the reading ends, whatever way.
// It holds a lock file locked for as long as the reading runs: the lock goes with the process,
// so a folder whose lock is free was left by a program that died, and the next start sweeps it.
class WorkingFolder
{
public:
    WorkingFolder()
        : m_path(QDir::tempPath() + QLatin1Char('/') + WorkingPrefix +
                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    {
    }
    ~WorkingFolder()
    {
        // The folder goes first and the lock last, so a sweep running meanwhile cannot get this
        // lock while files are still being removed.
        QDir(m_path).removeRecursively();
        if (m_lock >= 0)
            ::close(m_lock);
    }
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    bool create()
    {
        if (!StoragePaths::ensurePrivateDir(m_path))
            return false;
        const QByteArray lock = QFile::encodeName(m_path) + LockName;
        // The file must be new and not a link. O_CLOEXEC keeps a started program from inheriting
        // the descriptor, which would keep the lock held after this process ends.
        m_lock = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return m_lock >= 0 && ::flock(m_lock, LOCK_EX | LOCK_NB) == 0;
    }
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_lock = -1;
};

// True when no running reading holds the folder.
bool abandoned(const QString &path)
{
    const QByteArray lock = QFile::encodeName(path) + LockName;
    // Any other failure to open counts as in use, so the folder stays. A folder without a lock
    // file goes only once it is over 60 seconds old: at 10 seconds it is left alone.
    const int fd = ::open(lock.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    // Without a lock file: killed before the lock existed, or being made this very moment.
    if (fd < 0)
        return errno == ENOENT &&
               QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTimeUtc()) > 60;
    // Locks taken through separately opened descriptors exclude each other even within one
    // process, so a reading on another thread here is noticed too.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class Database
{
public:
    ~Database()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
    }
    sqlite3 *m_db = nullptr;
};

// The stored type has to match; nothing is converted. A text cell holding 2 gives no value, and
// neither does null.
std::optional<qint64> integer(const QVariant &v)
{
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    return std::nullopt;
}

std::optional<double> real(const QVariant &v)
{
    if (v.typeId() == QMetaType::Double)
        return v.toDouble();
    return std::nullopt;
}

std::optional<QString> text(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<QDateTime> referenceDate(const QVariant &v)
{
    const auto seconds = real(v);
    // The bound keeps the milliseconds within 64 bits: 1e13 seconds is about 1e16 ms, far under
    // 9.2e18. Within it, 0 gives the start of 2001 in UTC.
    if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > 1e13)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64((*seconds + ReferenceDateOffset) * 1000.0),
                                          Qt::UTC);
}

// No value can mean a column that is no blob, a refusal by the budget or undecodable bytes;
// addItem() asks the budget to tell them apart.
std::optional<QVariant> decodeBlob(const QVariant &column, const QString &externalDir,
                                   ImportBudget &budget)
{
    if (column.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray blob = column.toByteArray();
    // The row's own copy of the blob counts too.
    if (!budget.spend(blob.size()))
        return std::nullopt;
    const auto bytes = PasteBlobDecoder::resolveExternalBlob(blob, externalDir, &budget);
    if (!bytes)
        return std::nullopt;
    return PasteBlobDecoder::decodePasteboardItems(*bytes, &budget);
}

// What the import holds on to of a clip once it is read.
qint64 keptSize(const PasteItem &item, bool imageKept)
{
    // An estimate: strings take 2 bytes per UTF-16 unit, so 100 characters of text and a title of
    // 10 come to 256 + 220 = 476 bytes.
    qint64 size = 256 + 2 * (item.text.size() + item.title.value_or(QString()).size());
    for (const QUrl &url : item.fileURLs)
        size += 64 + 2 * url.toString().size();
    if (imageKept && item.imageData)
        size += item.imageData->size();
    return size;
}

std::optional<QString> copyInto(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.copy(to))
        return QStringLiteral("Couldn\u2019t copy %1: %2")
            .arg(QFileInfo(from).fileName(), source.errorString());
    StoragePaths::makePrivateFile(to);
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    return std::nullopt;
}

// Lists in query order; every row counts as a position, skipped ones too.
class ListRows
{
public:
    ListRows(const QString &externalDir, ImportBudget &budget)
        : m_externalDir(externalDir)
        , m_budget(budget)
    {
    }

    void add(const QVariantList &row)
    {
        m_budget.beginItem();
        // Taken before any row is skipped: if the second of three rows is passed over, the third
        // still has position 2, which serves for its colour and for a missing index.
        const qint64 p = m_position++;
        const auto key = integer(row.value(0));
        const auto rawType = integer(row.value(1));
        if (!key || rawType != 2)
            return;
        PasteList list;
        list.key = *key;
        list.name = text(row.value(2)).value_or(QString()).trimmed();
        if (list.name.isEmpty())
            list.name = QStringLiteral("Untitled");
        std::optional<QVariantMap> attributes;
        if (const auto decoded = decodeBlob(row.value(3), m_externalDir, m_budget);
            decoded && decoded->typeId() == QMetaType::QVariantMap)
            attributes = decoded->toMap();
        list.color = PasteClassifier::listColor(attributes, p);
        list.index = integer(row.value(4)).value_or(p);
        lists.append(list);
    }

    QList<PasteList> lists;

private:
    QString m_externalDir;
    ImportBudget &m_budget;
    qint64 m_position = 0;
};

// What stays the same or adds up from one clip row to the next. It holds references into the
// readFolder() call that made it, so it must not outlive that call.
struct ItemRows
{
    QString externalDir;
    QDateTime now;
    ImportBudget &budget;
    const PasteStoreReader::ItemSink &sink;
    PasteStoreContents &out;
    qint64 row = 0;
};

void skipTooLarge(ItemRows &rows, const QVariantList &row)
{
    const auto identifier = row.value(1).typeId() == QMetaType::QString
                                ? row.value(1).toString()
                                : QStringLiteral("row %1").arg(rows.row);
    rows.out.tooLarge.append(identifier);
    logLine(QStringLiteral("[PasteImporter] Skipped clip %1: too large to import").arg(identifier));
}

void addItem(const QVariantList &row, ItemRows &rows)
{
    ++rows.row;
    ImportBudget &budget = rows.budget;
    PasteStoreContents &out = rows.out;
    const QDateTime &now = rows.now;
    budget.beginItem();
    const auto decoded = decodeBlob(row.value(7), rows.externalDir, budget);
    const auto clip =
        decoded ? PasteBlobDecoder::flattenPasteboardItems(*decoded) : std::optional<QVariantMap>();
    if (!clip) {
        // Order matters: a cancelled import can also make decoding fail, and such a clip must be
        // counted neither as too large nor as empty.
        if (budget.isCancelled())
            return;
        if (budget.itemOverBudget())
            skipTooLarge(rows, row);
        else
            ++out.nothingToImport;
        return;
    }
    PasteItem item;
    item.date =
        referenceDate(row.value(3)).value_or(referenceDate(row.value(4)).value_or(now.toUTC()));
    const auto identifier = text(row.value(1));
    const auto id = identifier ? parseUuid(*identifier) : std::nullopt;
    // A missing or unreadable identifier gets a fresh id, so a later reading of the same clip
    // gives it a different one.
    item.id = id ? *id : QUuid::createUuid();
    if (const auto title = text(row.value(2)); title && !title->isEmpty())
        item.title = *title;
    item.appName = text(row.value(8));
    item.bundleID = text(row.value(9));
    item.listKey = integer(row.value(5));
    item.order = integer(row.value(6)).value_or(0);
    const qint64 rawType = integer(row.value(0)).value_or(-1);
    if (!PasteClassifier::classifyItem(item, rawType, *clip)) {
        ++out.nothingToImport;
        return;
    }
    // Follows the classifying, which fills in the content that is measured. With a sink the image
    // is not charged, as it is handed on and not held in the contents.
    if (!budget.keep(keptSize(item, !rows.sink))) {
        if (!budget.isCancelled())
            skipTooLarge(rows, row);
        return;
    }
    if (rows.sink)
        rows.sink(std::move(item));
    else
        out.items.append(std::move(item));
}

} // namespace

QList<QString> PasteStoreReader::candidateFolders(const QString &home)
{
    const QString support = home + QStringLiteral("/Library/Application Support/");
    return {support + QStringLiteral("com.wiheads.paste-setapp"),
            support + QStringLiteral("com.wiheads.paste"),
            home + QStringLiteral("/Library/Containers/com.wiheads.paste/Data/Library/"
                                  "Application Support/com.wiheads.paste")};
}

std::optional<PasteImportError> PasteStoreReader::runQuery(sqlite3 *db, const char *sql,
                                                           const RowHandler &onRow)
{
    sqlite3_stmt *statement = nullptr;
    const int prepared = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (prepared != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        // SQLite opens lazily: a file that is no database at all shows up here.
        if (prepared == SQLITE_NOTADB || prepared == SQLITE_CORRUPT)
            return PasteImportError{PasteImportError::Kind::Unreadable,
                                    QStringLiteral("the database would not open")};
        // Any other failure to prepare, such as a missing table or column, is taken as a store of
        // another layout.
        return PasteImportError{PasteImportError::Kind::UnsupportedVersion, {}};
    }
    const int columns = sqlite3_column_count(statement);
    QVariantList row;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        row.clear();
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                row.append(QVariant(qint64(sqlite3_column_int64(statement, c))));
                break;
            case SQLITE_FLOAT:
                row.append(QVariant(sqlite3_column_double(statement, c)));
                break;
            case SQLITE_TEXT: {
                // The text is fetched before its length, so the length is that of the UTF-8 form.
                // Passing it on keeps text with a zero character inside whole.
                const auto *t = sqlite3_column_text(statement, c);
                const int n = sqlite3_column_bytes(statement, c);
                row.append(t ? QVariant(QString::fromUtf8(reinterpret_cast<const char *>(t), n))
                             : QVariant());
                break;
            }
            case SQLITE_BLOB: {
                const void *b = sqlite3_column_blob(statement, c);
                const int n = sqlite3_column_bytes(statement, c);
                row.append(QVariant(b && n > 0 ? QByteArray(static_cast<const char *>(b), n)
                                               : QByteArray()));
                break;
            }
            default:
                // Null becomes an invalid QVariant, which the typed helpers turn into no value.
                row.append(QVariant());
                break;
            }
        }
        onRow(row);
    }
    sqlite3_finalize(statement);
    return std::nullopt;
}

void PasteStoreReader::sweepWorkingFolders()
{
    const QDir temp(QDir::tempPath());
    const QStringList names = temp.entryList({WorkingPrefix + QLatin1Char('*')},
                                             QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString &name : names) {
        const QString path = temp.filePath(name);
        if (QFileInfo(path).ownerId() == ::getuid() && abandoned(path))
            QDir(path).removeRecursively();
    }
}

std::variant<PasteStoreContents, PasteImportError>
PasteStoreReader::readFolder(const QString &folder, const QDateTime &now, ImportBudget *budget,
                             const ItemSink &sink)
{
    ImportBudget fresh;
    ImportBudget &spending = budget ? *budget : fresh;
    const QString database = folder + QStringLiteral("/db.sqlite");
    if (!QFileInfo(database).isFile())
        return PasteImportError{PasteImportError::Kind::NotPasteFolder, {}};

    WorkingFolder work;
    if (!work.create())
        return PasteImportError{
            PasteImportError::Kind::FileSystem,
            QStringLiteral("Couldn\u2019t create a working folder in %1.").arg(QDir::tempPath())};
    const QString copy = work.path() + QStringLiteral("/db.sqlite");
    // The write-ahead log can hold changes not yet in the main file, so leaving it out could lose
    // the newest clips. SQLite finds the side files by name, hence the same suffixes on the copy.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString source = database + suffix;
        if (!QFileInfo::exists(source))
            continue;
        // Only regular files are copied: a pipe or device would block the copy.
        if (!QFileInfo(source).isFile())
            return PasteImportError{
                PasteImportError::Kind::FileSystem,
                QStringLiteral("%1 is not a regular file.").arg(QFileInfo(source).fileName())};
        if (const auto error = copyInto(source, copy + suffix))
            return PasteImportError{PasteImportError::Kind::FileSystem, *error};
    }

    // Declared after the working folder and so destroyed before it: the connection closes before
    // its files are removed.
    Database db;
    const QByteArray path = QFile::encodeName(copy);
    if (sqlite3_open_v2(path.constData(), &db.m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        !db.m_db)
        return PasteImportError{PasteImportError::Kind::Unreadable,
                                QStringLiteral("the database would not open")};
    sqlite3_db_config(db.m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db.m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    // With views off, a store in which one of the queried names is a view fails to prepare instead
    // of running the view's own query.
    sqlite3_db_config(db.m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_limit(db.m_db, SQLITE_LIMIT_LENGTH, int(PasteBlobDecoder::MaxBytes));
    // A hostile schema (a recursive view, say) must not keep the reading forever, and a
    // cancelled import stops within the step.
    struct Stop
    {
        std::chrono::steady_clock::time_point deadline;
        const ImportBudget &budget;
    } stop{std::chrono::steady_clock::now() + std::chrono::seconds(QuerySeconds), spending};
    // Called about every 10000 steps of SQLite's virtual machine; a non-zero answer interrupts the
    // statement. It gets the address of stop, which has to live as long as queries run.
    sqlite3_progress_handler(
        db.m_db, 10000,
        [](void *d) -> int {
            const auto *s = static_cast<const Stop *>(d);
            return s->budget.isCancelled() || std::chrono::steady_clock::now() > s->deadline;
        },
        &stop);
    const PasteImportError cancelled{PasteImportError::Kind::Cancelled, {}};

    // Points into the original folder, because only the database files were copied; external blobs
    // are resolved from there.
    const QString externalDir = folder + QStringLiteral("/.db_SUPPORT/_EXTERNAL_DATA");
    ListRows lists(externalDir, spending);
    if (auto error = runQuery(db.m_db, ListQuery, [&](const QVariantList &row) { lists.add(row); }))
        return *error;
    if (spending.isCancelled())
        return cancelled;
    PasteStoreContents contents;
    contents.lists = std::move(lists.lists);
    ItemRows rows{externalDir, now, spending, sink, contents};
    if (auto error = runQuery(db.m_db, ItemQuery, [&](const QVariantList &row) {
            if (!spending.isCancelled())
                addItem(row, rows);
        }))
        return *error;
    // Checked before returning, so a cancelled reading gives the error and not partial contents.
    // Clips already passed to the sink are not called back.
    if (spending.isCancelled())
        return cancelled;
    return contents;
}

} // namespace sw
