#include "transfer/ArchiveReader.h"
#include "transfer/ImportBudget.h"
#include "transfer/PasteBlobDecoder.h"
#include "transfer/PasteFixtureBase.h"
#include "transfer/PasteStoreReader.h"
#include "transfer/StashwellArchive.h"

#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <functional>

namespace sw::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// Generous: these inputs took 2.6 to 6.4 GiB before they were bounded. The sanitizer's
// quarantine keeps freed memory resident, so its build gets more room.
constexpr qint64 MaxGrowthMiB = Sanitized ? 1200 : 600;
constexpr int MaxSeconds = 60;

// Raw deflate of prefix + unit * count + suffix, made in pieces so the test never holds the
// unpacked text.
QByteArray deflateRepeated(const QByteArray &prefix, const QByteArray &unit, qint64 count,
                           const QByteArray &suffix)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    const QByteArray block = unit.repeated(qMax<qsizetype>(1, (1 << 20) / unit.size()));
    const qint64 perBlock = block.size() / unit.size();
    const auto feed = [&](const QByteArray &bytes, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
        z.avail_in = uInt(bytes.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(chunk.data());
            z.avail_out = uInt(chunk.size());
            deflate(&z, flush);
            out.append(chunk.constData(), chunk.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(prefix, Z_NO_FLUSH);
    for (qint64 left = count; left > 0; left -= perBlock)
        feed(left >= perBlock ? block : unit.repeated(left), Z_NO_FLUSH);
    feed(suffix, Z_FINISH);
    deflateEnd(&z);
    return out;
}

qint64 residentKiB()
{
    FILE *statm = std::fopen("/proc/self/statm", "r");
    long size = 0, resident = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return qint64(resident) * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Measured
{
    int outcome = -1; // what the work returned; -1 when it was killed or crashed
    double seconds = 0;
    qint64 growthMiB = 0;
};

// Runs the work in a child process, which is killed if it outlives the time bound; reports
// how far its peak memory rose above what it started with.
Measured measure(const std::function<int()> &work)
{
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    QElapsedTimer timer;
    timer.start();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        alarm(MaxSeconds * 2);
        const qint64 before = residentKiB();
        const int outcome = work();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const qint64 growth = (qint64(usage.ru_maxrss) - before) / 1024;
        (void)!write(pipeFds[1], &growth, sizeof growth);
        _exit(outcome);
    }
    close(pipeFds[1]);
    Measured m;
    qint64 growth = -1;
    if (read(pipeFds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    m.seconds = timer.elapsed() / 1000.0;
    m.growthMiB = growth;
    if (WIFEXITED(status))
        m.outcome = WEXITSTATUS(status);
    return m;
}

void writeFile(const QString &path, const std::function<void(QFile &)> &fill)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    fill(file);
}

// The archive's frame around an items array written by `items`.
void writeArchive(const QString &path, const std::function<void(QFile &)> &items)
{
    writeFile(path, [&](QFile &f) {
        f.write(R"({"version":1,"exportedAt":"2025-03-07T10:00:00Z","items":)");
        items(f);
        f.write(R"(,"images":{},"richText":{},"pinboards":[],"snippets":[]})");
    });
}

QByteArray textItem(int n, const QByteArray &content)
{
    return QByteArrayLiteral(R"({"id":"00000000-0000-0000-0000-)") +
           QByteArray::number(n).rightJustified(12, '0') + R"(","content":")" + content +
           R"(","timestamp":"2025-03-07T10:00:00Z","type":"text"})";
}

enum Outcome { NoValue = 0, Value = 1, Refused = 2, TooLarge = 3, Read = 4 };

int decodeBlob(const QByteArray &blob)
{
    return PasteBlobDecoder::decodePasteboardItems(blob) ? Value : NoValue;
}

int decodeArchive(const QString &path, ImportBudget::Limits limits = ArchiveReader::Limits)
{
    ImportBudget budget(limits);
    const auto result = StashwellArchive::decodeFile(path, budget);
    if (const auto *error = std::get_if<DataArchiveError>(&result))
        return error->kind == DataArchiveError::Kind::TooLarge ? TooLarge : Refused;
    return std::holds_alternative<StashwellArchive::Decoded>(result) ? Read : Refused;
}

class HostileInputTest : public PasteFolderTest
{
protected:
    QString path(const char *name) const { return root.filePath(QString::fromLatin1(name)); }
};

TEST_F(HostileInputTest, NothingHangsOrBloats)
{
    // An LZFSE block whose stated length is 0 never moved on.
    const QByteArray zeroBlock = "bvx2" + QByteArray(64, '\0') + "bvx$";
    // 254 MiB of "0," in about a megabyte: a JSON array of 133 million numbers, just under
    // what a blob may unpack to; and 100 MiB of it, which one clip may unpack but not parse.
    const QByteArray zeros = deflateRepeated("[", "0,", qint64(127) << 20, "0]");
    const QByteArray fewerZeros = deflateRepeated("[", "0,", qint64(50) << 20, "0]");
    // An LZVN block that claims 250 MiB and holds three bytes.
    QByteArray claims("bvxn");
    for (quint32 v : {250u << 20, 11u}) {
        for (int i = 0; i < 4; ++i)
            claims.append(char((v >> (8 * i)) & 0xFF));
    }
    claims += QByteArray::fromHex("e361626306") + QByteArray(7, '\0') + "bvx$";

    // Eight deflated 200 MiB texts beside an ordinary clip.
    const QByteArray hugeText = deflateRepeated(R"([{"dataByType":{"public.utf8-plain-text":")",
                                                "a", qint64(200) << 20, R"("}}])");
    for (int i = 0; i < 8; ++i)
        store->addClip({0,
                        QStringLiteral("00000000-0000-0000-0000-00000000000%1").arg(i),
                        {},
                        double(i),
                        {},
                        {},
                        {},
                        hugeText});
    store->addClip({0,
                    QStringLiteral("00000000-0000-0000-0000-0000000000AA"),
                    {},
                    9.0,
                    {},
                    {},
                    {},
                    QByteArray(R"([{"dataByType":{"public.utf8-plain-text":"ordinary"}}])")});
    store->close();

    // 100 MB of "items":[[],[],…].
    writeArchive(path("empty-arrays.json"), [](QFile &f) {
        const QByteArray block = QByteArray("[],").repeated(1 << 20);
        f.write("[");
        for (int i = 0; i < 32; ++i)
            f.write(block);
        f.write("[]]");
    });
    // Ordinary items, more of them than the total allows (a smaller total stands in for the
    // real one, so the file stays small).
    const QByteArray line = textItem(1, QByteArray("x").repeated(1000)) + ",";
    writeArchive(path("many-items.json"), [&line](QFile &f) {
        f.write("[");
        for (int i = 0; i < 20000; ++i)
            f.write(line);
        f.write(textItem(2, "last") + "]");
    });
    // One item far over the item allowance (likewise scaled down).
    writeArchive(path("huge-item.json"), [](QFile &f) {
        f.write("[" + textItem(1, QByteArray("y").repeated(64 << 20)) + "]");
    });
    const ImportBudget::Limits small{qint64(8) << 20, qint64(16) << 20};

    struct Case
    {
        const char *name;
        std::function<int()> work;
        int outcome;
    };
    const QList<Case> cases{
        {"LZFSE block of length 0", [&] { return decodeBlob(zeroBlock); }, NoValue},
        {"raw-deflated [0,0,...] of 254 MiB", [&] { return decodeBlob(zeros); }, NoValue},
        {"raw-deflated [0,0,...] of 100 MiB", [&] { return decodeBlob(fewerZeros); }, NoValue},
        {"LZVN block claiming 250 MiB", [&] { return decodeBlob(claims); }, NoValue},
        {"store of eight 200 MiB texts",
         [&] {
             ImportBudget budget;
             const auto read = PasteStoreReader::readFolder(
                 store->folder(), QDateTime::currentDateTimeUtc(), &budget);
             const auto *contents = std::get_if<PasteStoreContents>(&read);
             return contents && contents->items.size() == 1 && contents->tooLarge.size() == 8
                        ? Read
                        : Refused;
         },
         Read},
        {"archive of 100 MB of [],[],...", [&] { return decodeArchive(path("empty-arrays.json")); },
         Refused},
        {"archive over the total", [&] { return decodeArchive(path("many-items.json"), small); },
         TooLarge},
        {"archive item over the allowance",
         [&] { return decodeArchive(path("huge-item.json"), small); }, TooLarge},
    };
    for (const Case &c : cases) {
        const Measured m = measure(c.work);
        std::printf("%-34s %6.2f s %6lld MiB\n", c.name, m.seconds, qlonglong(m.growthMiB));
        EXPECT_EQ(m.outcome, c.outcome) << c.name;
        EXPECT_LT(m.seconds, MaxSeconds) << c.name;
        EXPECT_GE(m.growthMiB, 0) << c.name;
        EXPECT_LT(m.growthMiB, MaxGrowthMiB) << c.name;
    }
    EXPECT_TRUE(workingFolders().isEmpty());
}

} // namespace
} // namespace sw::test
