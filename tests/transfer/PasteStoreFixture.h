/*
 * Writes a real SQLite file row by row, so that readers can be tested against an actual database.
 * The constructor creates the tables; addList and addClip then insert rows through bind, and the
 * static helpers build the blobs that go into them. One connection stays open from construction
 * until close, after which no row can be added. SQL errors surface as failed gtest expectations,
 * not as return values.
 */
#pragma once

#include "transfer/BinaryPlistWriter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <optional>

namespace sw::test {

// The other application's data folder, built by the test: "db.sqlite" with the five tables the
// importer reads (and nothing else), plus the external-data folder beside it.
class PasteStore
{
public:
    // Without the metadata table, addList must be given an invalid index, since its second insert
    // would have no table to go to.
    explicit PasteStore(const QString &folder, bool withMetadataTable = true)
        : m_folder(folder)
    {
        // Creates the store's own folder too, as the parent of the external one. SQLite creates a
        // missing database file but not missing folders.
        QDir().mkpath(externalDir());
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/db.sqlite"));
        EXPECT_EQ(sqlite3_open(path.constData(), &m_db), SQLITE_OK);
        exec("create table ZLISTENTITY (Z_PK integer primary key, ZRAWTYPE integer, ZNAME "
             "varchar, ZRAWATTRIBUTES blob)");
        if (withMetadataTable)
            exec("create table ZLISTMETADATAENTITY (Z_PK integer primary key, ZLIST integer, "
                 "ZINDEX integer)");
        exec("create table ZITEMENTITY (Z_PK integer primary key, ZRAWTYPE integer, ZIDENTIFIER "
             "varchar, ZTITLE varchar, ZTIMESTAMP timestamp, ZCREATEDAT timestamp, ZLIST integer, "
             "ZDISPLAYORDERINPINBOARD integer, ZDATA integer, ZSOURCEAPPLICATION integer)");
        exec("create table ZITEMDATAENTITY (Z_PK integer primary key, ZRAWPASTEBOARDITEMS blob)");
        exec("create table ZAPPLICATIONENTITY (Z_PK integer primary key, ZNAME varchar, "
             "ZBUNDLEIDENTIFIER varchar)");
        // Key 1 is what addClip writes as the source application.
        exec("insert into ZAPPLICATIONENTITY values (1, 'Safari', 'com.apple.Safari')");
    }
    ~PasteStore() { close(); }

    void close()
    {
        // SQLite refuses to close a connection that has unfinished statements; bind finalizes each
        // one it prepares. Clearing the handle lets the destructor follow an explicit close.
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
    }

    QString folder() const { return m_folder; }
    QString externalDir() const { return m_folder + QStringLiteral("/.db_SUPPORT/_EXTERNAL_DATA"); }

    void exec(const char *sql)
    {
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        // The message is allocated by SQLite and must be released by it; a null pointer is
        // accepted.
        sqlite3_free(error);
    }

    // One pasteboard item per map, each map from type to value: the store's archived form.
    static QByteArray pasteboardItems(const QList<QVariantMap> &items)
    {
        QVariantList list;
        for (const QVariantMap &types : items)
            list.append(QVariantMap{{QStringLiteral("dataByType"), types}});
        return BinaryPlistWriter::write(list);
    }

    // Raw deflate, as the store keeps zlib-compressed blobs: Qt's zlib stream without its
    // length prefix, header and checksum.
    static QByteArray rawDeflate(const QByteArray &bytes)
    {
        // qCompress puts 4 length bytes and a 2-byte zlib header in front and a 4-byte checksum
        // behind. A 30-byte result thus yields the 20 bytes that start at offset 6.
        const QByteArray z = qCompress(bytes, 9);
        return z.mid(6, z.size() - 6 - 4);
    }

    // Tests fill this by position, so the field order matters: {0, id, {}, 10.0, {}, 1, 2, blob}
    // means no title, timestamp 10, no creation time, list 1, order 2. An empty QVariant is stored
    // as null.
    struct Clip
    {
        qint64 rawType = 0;
        QVariant identifier;
        QVariant title;
        QVariant timestamp;
        QVariant createdAt;
        QVariant list;
        QVariant order;
        std::optional<QByteArray> blob; // the data row's blob; none: no data row
        bool withApp = true;
    };

    void addClip(const Clip &clip)
    {
        // Clips are numbered from 1 in the order they are added, and the data row shares its
        // clip's key. Without a blob, the item's data reference stays null.
        const qint64 pk = ++m_clips;
        QVariant data;
        if (clip.blob) {
            bind("insert into ZITEMDATAENTITY values (?, ?)", {pk, *clip.blob});
            data = pk;
        }
        bind("insert into ZITEMENTITY values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {pk, clip.rawType, clip.identifier, clip.title, clip.timestamp, clip.createdAt,
              clip.list, clip.order, data, clip.withApp ? QVariant(1) : QVariant()});
    }

    void addList(qint64 pk, qint64 rawType, const QVariant &name, const QVariant &attributes,
                 const QVariant &index)
    {
        bind("insert into ZLISTENTITY values (?, ?, ?, ?)", {pk, rawType, name, attributes});
        // Tests for a missing value, not for zero: index 0 is a real position and gets its row.
        // The metadata row reuses the list's key as its own.
        if (index.isValid())
            bind("insert into ZLISTMETADATAENTITY values (?, ?, ?)", {pk, pk, index});
    }

    // Values: qint64/int, double, QString, QByteArray (a blob), or invalid (null).
    void bind(const char *sql, const QVariantList &values)
    {
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr), SQLITE_OK);
        // SQL parameters count from 1, the list from 0, hence i + 1 throughout.
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &v = values[i];
            switch (v.typeId()) {
            case QMetaType::Double:
                sqlite3_bind_double(st, i + 1, v.toDouble());
                break;
            case QMetaType::QString: {
                const QByteArray t = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the local bytes
                // are gone before the statement runs.
                sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::UnknownType:
                sqlite3_bind_null(st, i + 1);
                break;
            default:
                sqlite3_bind_int64(st, i + 1, v.toLongLong());
                break;
            }
        }
        // An insert returns no rows, so success is SQLITE_DONE; a duplicate primary key, for
        // example, fails here.
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }

private:
    QString m_folder;
    sqlite3 *m_db = nullptr;
    qint64 m_clips = 0;
};

} // namespace sw::test
