// Export and import of a large history (10,000 texts and 500 images, from memory and from a
// file), reading and merging a
// Paste store of 10,000 clips, and LZFSE (LZVN blocks) decoding. The archive and Paste imports
// are also measured in their two halves: the part that runs off the main thread (reading and
// checking) and the merge that runs on it.
#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "platform/ImageUtils.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "transfer/ArchiveReader.h"
#include "transfer/ImportBudget.h"
#include "transfer/LzfseDecoder.h"
#include "transfer/PasteImporter.h"
#include "transfer/PasteStoreReader.h"
#include "transfer/StashwellArchive.h"

#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <memory>

namespace {

// A fixed start in UTC gives the items the same timestamps on every run and in every time zone.
const QDateTime Start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

// One installation: managers and stores in a folder of their own.
struct Installation
{
    // Must stay the first member: the others take paths inside this folder while they are
    // constructed, and since members are destroyed in reverse order, the folder is removed only
    // after they are gone.
    QTemporaryDir dir;
    sw::ManualScheduler scheduler;
    sw::UserDefaults defaults{dir.filePath(QStringLiteral("d.json"))};
    sw::SettingsManager settings{defaults, nullptr, nullptr};
    sw::MemoryPasteboard pasteboard;
    sw::MemoryWorkspace workspace;
    sw::ImageStore images{dir.path()};
    sw::RTFStore rtf{dir.path()};
    sw::LinkImageStore linkImages{dir.path()};
    sw::SilentLinkMetadataService links;
    // Built after everything it is handed; moving it above the stores or the settings would pass
    // on objects not yet constructed.
    sw::ClipboardManager manager{
        sw::ClipboardServices{settings, pasteboard, workspace, scheduler, scheduler, images, rtf,
                              linkImages, links, dir.filePath(QStringLiteral("history.json"))}};
    sw::PinboardManager pinboards{defaults};

    sw::TransferTargets targets() { return {manager, pinboards, nullptr, images, rtf}; }
};

// Random pixels hardly compress, so the file stays near its raw size: 128 × 128 × 3 bytes is about
// 49 KB. The unused top byte of each RGB32 pixel may hold anything.
QByteArray noisePNG(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = random->generate();
    }
    return sw::ImageUtils::encodePNG(image);
}

// 10,000 texts of about 200 characters and 500 images of about 50 KB, with one pinboard.
void fill(Installation &in)
{
    QList<sw::ClipboardItem> items;
    sw::Pinboard board{QUuid::createUuid(), QStringLiteral("Work"), sw::PinboardColor::Blue, {}};
    const QByteArray png = noisePNG(128);
    for (int i = 0; i < 10500; ++i) {
        sw::ClipboardItem item;
        item.timestamp = Start.addSecs(i);
        // One item in 21 is an image: 10,500 / 21 = 500 images, which leaves 10,000 texts.
        if (i % 21 == 20) {
            item.type = sw::ClipboardItem::ClipboardType::Image;
            item.content = QStringLiteral("128×128");
            item.hasImage = true;
            // The picture is encoded once for speed. The number appended after the PNG's end makes
            // each file's bytes different, while a PNG decoder stops before it.
            in.images.write(item.id, png + QByteArray::number(i));
        } else {
            item.content =
                QStringLiteral("Item %1: ").arg(i) +
                QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(4);
        }
        // Picks 105 items, from 0 to 10,400; five of them, such as 1,700, are images, so the
        // pinboard holds both kinds.
        if (i % 100 == 0)
            board.itemIds.append(item.id);
        items.append(item);
    }
    // The items go in with one call, and the pinboard follows once the history holds the ids it
    // refers to.
    in.manager.importItems(items);
    in.pinboards.appendPinboard(board);
}

// Builds a full installation and keeps only the exported bytes; its folder is deleted on return.
// This is slow, so the benchmarks call it before their timed loops.
QByteArray largeArchive()
{
    Installation in;
    fill(in);
    return sw::StashwellArchive::exportData(in.targets(), Start);
}

void BM_ArchiveExport(benchmark::State &state)
{
    // Filled once, as exporting the same history again needs no fresh installation.
    Installation in;
    fill(in);
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = sw::StashwellArchive::exportData(in.targets(), Start).size();
    state.counters["archive_MiB"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_ArchiveExport)->Unit(benchmark::kMillisecond);

// Everything an import does, into an empty installation.
void BM_ArchiveImportWhole(benchmark::State &state)
{
    const QByteArray archive = largeArchive();
    for (auto _ : state) {
        // Each pass needs an empty installation, because a second import would meet the items of
        // the first. Creating it and deleting its files are kept out of the time.
        state.PauseTiming();
        auto in = std::make_unique<Installation>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(sw::StashwellArchive::importData(archive, in->targets()));
        state.PauseTiming();
        in.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArchiveImportWhole)->Unit(benchmark::kMillisecond);

// What "Import" does with a file: the streaming read and check, the image files written from a
// second read, and the merge.
void BM_ArchiveImportFromFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.json"));
    const QByteArray archive = largeArchive();
    {
        // The inner scope closes the file, which flushes it to disk before the loop reads it by
        // its path.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(archive);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto in = std::make_unique<Installation>();
        state.ResumeTiming();
        // One budget covers both reads of a pass, the decoding and the image restoring, and each
        // pass starts with a new one.
        sw::ImportBudget budget(sw::ArchiveReader::Limits);
        auto decoded = sw::StashwellArchive::decodeFile(path, budget);
        // A refused file would hold the other alternative, and std::get would throw. The reference
        // points into the decoded result, which must therefore live until the merge is done.
        const auto &checked = std::get<sw::StashwellArchive::Decoded>(decoded);
        sw::StashwellArchive::restoreImages(path, checked, in->images, budget);
        benchmark::DoNotOptimize(sw::StashwellArchive::merge(checked, in->targets()));
        state.PauseTiming();
        in.reset();
        state.ResumeTiming();
    }
    // Counts the archive once per pass, although the file is read twice.
    state.SetBytesProcessed(state.iterations() * archive.size());
}
BENCHMARK(BM_ArchiveImportFromFile)->Unit(benchmark::kMillisecond);

// The half that runs off the main thread: parsing and checking the file.
void BM_ArchiveDecode(benchmark::State &state)
{
    const QByteArray archive = largeArchive();
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::StashwellArchive::decode(archive));
}
BENCHMARK(BM_ArchiveDecode)->Unit(benchmark::kMillisecond);

// The half on the main thread, after the worker checked the file and wrote the image files.
void BM_ArchiveMergeOnMainThread(benchmark::State &state)
{
    const QByteArray archive = largeArchive();
    // Decoded once and only read afterwards, so every pass merges the same data.
    const auto decoded =
        std::get<sw::StashwellArchive::Decoded>(sw::StashwellArchive::decode(archive));
    for (auto _ : state) {
        state.PauseTiming();
        auto in = std::make_unique<Installation>();
        // The worker's part, repeated untimed because each new installation starts with an empty
        // image folder.
        sw::StashwellArchive::restoreImages(decoded, in->images);
        state.ResumeTiming();
        benchmark::DoNotOptimize(sw::StashwellArchive::merge(decoded, in->targets()));
        state.PauseTiming();
        in.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArchiveMergeOnMainThread)->Unit(benchmark::kMillisecond);

// A Paste store of 10,000 text clips (one in ten deflated), 20 lists of 50 clips each.
struct PasteFolder
{
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("com.wiheads.paste"));

    // Writes the database with plain SQL: the tables first, then the lists, then for each clip a
    // data row and an item row that points to it.
    PasteFolder()
    {
        QDir().mkpath(folder);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(folder + QStringLiteral("/db.sqlite")).constData(), &db);
        // The closing "begin" puts all later inserts into one transaction; otherwise SQLite would
        // commit each row by itself, which is far slower.
        sqlite3_exec(db,
                     "create table ZLISTENTITY (Z_PK integer primary key, ZRAWTYPE integer, ZNAME "
                     "varchar, ZRAWATTRIBUTES blob);"
                     "create table ZLISTMETADATAENTITY (Z_PK integer primary key, ZLIST integer, "
                     "ZINDEX integer);"
                     "create table ZITEMENTITY (Z_PK integer primary key, ZRAWTYPE integer, "
                     "ZIDENTIFIER varchar, ZTITLE varchar, ZTIMESTAMP timestamp, ZCREATEDAT "
                     "timestamp, ZLIST integer, ZDISPLAYORDERINPINBOARD integer, ZDATA integer, "
                     "ZSOURCEAPPLICATION integer);"
                     "create table ZITEMDATAENTITY (Z_PK integer primary key, ZRAWPASTEBOARDITEMS "
                     "blob);"
                     "create table ZAPPLICATIONENTITY (Z_PK integer primary key, ZNAME varchar, "
                     "ZBUNDLEIDENTIFIER varchar);"
                     "insert into ZAPPLICATIONENTITY values (1, 'Editor', 'org.example.Editor');"
                     "begin;",
                     nullptr, nullptr, nullptr);
        for (int l = 1; l <= 20; ++l) {
            // arg() replaces every %1 at once, so list 3 gets key 3, the name 'List 3' and a
            // metadata row of (3, 3, 3).
            const QByteArray sql = QStringLiteral("insert into ZLISTENTITY values (%1, 2, 'List "
                                                  "%1', null); insert into ZLISTMETADATAENTITY "
                                                  "values (%1, %1, %1);")
                                       .arg(l)
                                       .toUtf8();
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        }
        sqlite3_stmt *data = nullptr, *item = nullptr;
        sqlite3_prepare_v2(db, "insert into ZITEMDATAENTITY values (?, ?)", -1, &data, nullptr);
        // Bind positions count only the question marks: key, identifier, timestamp, list, order in
        // the list and data key. Every clip refers to application 1.
        sqlite3_prepare_v2(db,
                           "insert into ZITEMENTITY values (?, 0, ?, null, ?, null, ?, ?, ?, 1)",
                           -1, &item, nullptr);
        for (int i = 1; i <= 10000; ++i) {
            QByteArray blob = QStringLiteral("[{\"dataByType\":{\"public.utf8-plain-text\":\"Clip "
                                             "%1: the quick brown fox jumps over the lazy dog\"}}]")
                                  .arg(i)
                                  .toUtf8();
            if (i % 10 == 0) {
                // qCompress puts a 4-byte length and a 2-byte zlib header before the deflate data
                // and a 4-byte checksum after it. Cutting 6 bytes in front and 4 behind leaves raw
                // deflate: 100 bytes become 90.
                const QByteArray z = qCompress(blob);
                blob = z.mid(6, z.size() - 10);
            }
            sqlite3_bind_int(data, 1, i);
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the buffer may go away after the
            // call.
            sqlite3_bind_blob(data, 2, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
            sqlite3_step(data);
            // A statement must be reset before it can take the next row's values.
            sqlite3_reset(data);
            const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
            sqlite3_bind_int(item, 1, i);
            sqlite3_bind_text(item, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(item, 3, 700000000.0 + i);
            if (i <= 1000) {
                // Clips 1 to 50 go to list 1, 51 to 100 to list 2, and 951 to 1,000 to list 20.
                // The order runs from 1 to 49, and the fiftieth clip gets 0.
                sqlite3_bind_int(item, 4, (i - 1) / 50 + 1);
                sqlite3_bind_int(item, 5, i % 50);
            } else {
                // A reset keeps the old bindings, so without these nulls every later clip would
                // inherit list 20 from clip 1,000.
                sqlite3_bind_null(item, 4);
                sqlite3_bind_null(item, 5);
            }
            // The data row was stored under the same number, which ties the two together.
            sqlite3_bind_int(item, 6, i);
            sqlite3_step(item);
            sqlite3_reset(item);
        }
        // Both statements are finalized first, since sqlite3_close refuses to close a connection
        // that still has open ones. The commit must also come before it, or the rows would be
        // rolled back.
        sqlite3_finalize(data);
        sqlite3_finalize(item);
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

// Off the main thread: copying, querying, decoding and converting.
void BM_PasteReadAndPrepare(benchmark::State &state)
{
    PasteFolder paste;
    // Shared by all passes, since only its image store is used and nothing is merged into it.
    Installation in;
    qsizetype clips = 0;
    for (auto _ : state) {
        auto read = sw::PasteStoreReader::readFolder(paste.folder, Start);
        const auto prepared =
            sw::PasteImporter::prepare(std::get<sw::PasteStoreContents>(read), in.images);
        clips = prepared.items.size();
    }
    state.counters["clips"] = double(clips);
}
BENCHMARK(BM_PasteReadAndPrepare)->Unit(benchmark::kMillisecond);

// On the main thread: merging 10,000 clips and 20 lists into an empty history.
void BM_PasteMerge(benchmark::State &state)
{
    PasteFolder paste;
    auto read = sw::PasteStoreReader::readFolder(paste.folder, Start);
    std::unique_ptr<Installation> in = std::make_unique<Installation>();
    // Reading and preparing happen once, before the loop, so that the merge alone is timed.
    const auto prepared =
        sw::PasteImporter::prepare(std::get<sw::PasteStoreContents>(read), in->images);
    for (auto _ : state) {
        // The assignment also destroys the previous pass's installation, so that clean-up falls
        // into the pause too.
        state.PauseTiming();
        in = std::make_unique<Installation>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(sw::PasteImporter::merge(prepared, in->targets()));
    }
}
BENCHMARK(BM_PasteMerge)->Unit(benchmark::kMillisecond);

// 4 MiB of LZVN blocks (blobs are far smaller; this keeps page faults of fresh memory out of
// the figure): runs of literals and matches, as text compresses.
void BM_LzfseDecodeLzvn(benchmark::State &state)
{
    auto *random = QRandomGenerator::global();
    QByteArray stream;
    qint64 total = 0;
    while (total < (qint64(4) << 20)) {
        QByteArray ops;
        quint32 produced = 0;
        // Each round yields 65 bytes, so a block stops at 16,132 rounds or 1,048,580 bytes, and
        // four blocks pass the 4 MiB mark.
        while (produced < (1 << 20)) {
            ops.append(char(0xEF)); // 15 literal bytes
            for (int i = 0; i < 15; ++i)
                ops.append(char('a' + random->bounded(26)));
            produced += 15;
            // The literals are counted first, so the distance never reaches back before the
            // block's start: 1 to 15 in the first round, at most 60,000 later, which fits two
            // bytes. A distance shorter than the match makes the copy overlap its own output.
            const quint32 d = 1 + random->bounded(std::min<quint32>(produced, 60000));
            ops.append(char(0x07 | (7 << 3))); // a 10-byte match at a large distance
            // Low byte first: a distance of 1,000 is written as E8 03.
            ops.append(char(d & 0xFF));
            ops.append(char(d >> 8));
            ops.append(char(0xF0)); // and 40 more from the same place
            // This opcode stores the length less 16, so 24 stands for 40.
            ops.append(char(40 - 16));
            produced += 50;
        }
        // The end-of-stream opcode, 06 and seven zero bytes, closes the block's payload and counts
        // towards its size.
        ops.append(QByteArray::fromHex("0600000000000000"));
        // Copies the number's bytes as they lie in memory, which is little-endian only on a
        // little-endian machine.
        const auto le = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
        // The block header is the magic, the decoded size and the payload size, so it can be
        // written only once the operations are complete.
        stream += "bvxn" + le(produced) + le(quint32(ops.size())) + ops;
        total += produced;
    }
    // The end marker comes once, after the last block.
    stream += "bvx$";
    for (auto _ : state)
        benchmark::DoNotOptimize(sw::decodeLzfse(stream, qint64(256) << 20));
    // The rate refers to decoded bytes, not to the smaller compressed stream.
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_LzfseDecodeLzvn)->Unit(benchmark::kMillisecond);

} // namespace
