#include "ReferenceHistoryCodec.h"
#include "platform/IdKey.h"
#include "support/CoreFixture.h"

#include "core/CodableClipboardItem.h"
#include "core/HistoryReader.h"
#include "core/HistoryStore.h"
#include "core/JsonWriter.h"
#include "core/LongTextFile.h"
#include "core/StorageFaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sw {
namespace {

using namespace std::chrono_literals;
using Type = ClipboardItem::ClipboardType;

// A long text of about `units` UTF-16 units made of `piece` repeated, starting with its own
// number so that every text differs.
QString longText(int number, const QString &piece, qsizetype units)
{
    QString text = QStringLiteral("#%1 ").arg(number);
    while (text.size() < units)
        text += piece;
    return text;
}

// Pieces that need escaping, take more than one byte, pair surrogates, join characters. (Lone
// surrogates are stored as '?': such texts stay whole in memory, see HistoryStoreFileTest.)
const QString Pieces[] = {
    QStringLiteral("plain words of a long document "),
    QStringLiteral("\"quoted\" \\ back\tslash\r\nline\b\f\u0001\u001f\u007f "),
    QStringLiteral("caf\u00e9 \u65e5\u672c\u8a9e \u20ac12 "),
    QStringLiteral("\U0001F600\U0001F469\u200D\U0001F4BB\U0001F1E9\U0001F1EA "),
    QStringLiteral("e\u0301\u0302 \u1100\u1161\u11a8 \uFEFF "),
};

// Whether any of this process's descriptors still holds a history file that was replaced.
bool holdsAReplacedFile()
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.contains(QStringLiteral("history.json")) &&
            target.endsWith(QStringLiteral("(deleted)")))
            return true;
    }
    return false;
}

class LongTextTest : public test::CoreFixture
{
protected:
    std::unique_ptr<HistoryStore> makeStore()
    {
        return std::make_unique<HistoryStore>(historyPath(), *rtf, scheduler, scheduler);
    }

    QByteArray readFile() const
    {
        QFile f(historyPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QByteArray expected(const QList<ClipboardItem> &items)
    {
        QList<CodableClipboardItem> codable;
        for (const ClipboardItem &item : items)
            codable.append(CodableClipboardItem::fromItem(item));
        return test::referenceEncode(codable);
    }

    static ClipboardItem item(const QString &content, int second)
    {
        ClipboardItem i;
        i.content = content;
        i.timestamp = QDateTime(QDate(2025, 1, 31), QTime(8, 5, 9), Qt::UTC).addSecs(second);
        return i;
    }

    // Long texts of every kind among short ones, an image and files.
    static QList<ClipboardItem> mixedHistory()
    {
        QList<ClipboardItem> items;
        int n = 0;
        for (const QString &piece : Pieces) {
            items.append(item(longText(n, piece, 200000 + 997 * n), n));
            ++n;
        }
        items.insert(2, item(QStringLiteral("short \"one\" \U0001F600"), 50));
        ClipboardItem image = item(QStringLiteral("1920\u00d71080"), 51);
        image.type = Type::Image;
        image.hasImage = true;
        image.imageHash = QStringLiteral("cbf29ce484222325");
        items.insert(4, image);
        ClipboardItem files = item(QStringLiteral("a b.txt"), 52);
        files.type = Type::File;
        files.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt"))};
        items.append(files);
        // Just below and just above the length that may leave memory.
        items.append(item(QString(ItemText::LongUnits, QLatin1Char('b')), 53));
        items.append(item(QString(ItemText::LongUnits + 1, QLatin1Char('c')), 54));
        // Fewer characters than a head holds (syllables that may join are not counted): its head
        // is the whole of it.
        items.append(item(longText(55, QStringLiteral("\uD55C\uAD6D\uC5B4 "), 30000), 55));
        return items;
    }
    // The long texts of mixedHistory(): one of each piece, the one just above the length and the
    // one whose head is the whole.
    static constexpr qsizetype MixedLongCount = qsizetype(std::size(Pieces)) + 2;

    static void expectSameTexts(const QList<ClipboardItem> &got, const QList<ClipboardItem> &want)
    {
        ASSERT_EQ(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].content.size(), want[i].content.size());
            EXPECT_TRUE(got[i].content.whole().text() == want[i].content.whole().text());
            EXPECT_EQ(got[i].identityKey(), want[i].identityKey());
        }
    }
};

TEST_F(LongTextTest, FileStaysByteIdenticalAndTextsReadBackWhole)
{
    const QList<ClipboardItem> items = mixedHistory();
    auto store = makeStore();
    store->saveNow(items);
    EXPECT_EQ(readFile(), expected(items));

    auto reopened = makeStore();
    QList<ClipboardItem> loaded = reopened->load();
    expectSameTexts(loaded, items);
    const auto isLong = [](const ClipboardItem &i) { return i.content.isLong(); };
    EXPECT_EQ(std::count_if(loaded.cbegin(), loaded.cend(), isLong), MixedLongCount);
    for (const ClipboardItem &i : loaded)
        EXPECT_TRUE(!i.content.isLong() || !i.content.isHeld())
            << "a loaded long text stays on disk";

    // Saves that copy some items and encode others: the same bytes, and afterwards every text
    // reads from the new file, so no replaced file stays open.
    loaded.prepend(item(longText(99, Pieces[2], 90000), 60));
    loaded[3].detectedTags.insert(ContentTag::Code);
    loaded.move(5, 1);
    reopened->saveNow(loaded);
    EXPECT_EQ(readFile(), expected(loaded));
    EXPECT_GT(reopened->lastReusedCount(), 0);
    expectSameTexts(loaded, loaded);
    EXPECT_FALSE(loaded.first().content.isHeld()) << "a saved long copy leaves memory";
    EXPECT_FALSE(holdsAReplacedFile());

    loaded.removeAt(2);
    reopened->save(loaded);
    scheduler.advance(1500ms);
    EXPECT_EQ(readFile(), expected(loaded));
    EXPECT_FALSE(holdsAReplacedFile());
    auto third = makeStore();
    expectSameTexts(third->load(), loaded);
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join(u'\n').toStdString();
}

// A history large enough to be read on several threads (where the machine has them) loads
// exactly as in one pass: the same items in the same order, long texts on disk and whole when
// read, and a save copies every element.
TEST_F(LongTextTest, AHistoryReadInPartsLoadsLikeOnePass)
{
    QList<ClipboardItem> items;
    for (int n = 0; n < 100; ++n) {
        const QString &piece = Pieces[size_t(n) % std::size(Pieces)];
        items.append(n % 4 == 3 ? item(QStringLiteral("short %1").arg(n), n)
                                : item(longText(n, piece, 100000 + 331 * n), n));
        if (n % 10 == 0)
            items.last().detectedTags.insert(ContentTag::Code);
    }
    makeStore()->saveNow(items);
    const QByteArray bytes = readFile();
    ASSERT_GE(bytes.size(), 8 << 20) << "the file is read in parts from 8 MiB on";

    auto store = makeStore();
    QList<ClipboardItem> loaded = store->load();
    expectSameTexts(loaded, items);
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(loaded[i].id, items[i].id) << i;
        EXPECT_EQ(loaded[i].detectedTags, items[i].detectedTags) << i;
        EXPECT_TRUE(!loaded[i].content.isLong() || !loaded[i].content.isHeld()) << i;
    }
    store->saveNow(loaded);
    EXPECT_EQ(store->lastReusedCount(), items.size());
    EXPECT_EQ(readFile(), bytes);
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join(u'\n').toStdString();
}

// This process's open descriptors.
int openFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

// A low open-file limit for the test's duration.
class FileLimit
{
public:
    explicit FileLimit(rlim_t files)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit low = m_saved;
        low.rlim_cur = files;
        ::setrlimit(RLIMIT_NOFILE, &low);
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    FileLimit(const FileLimit &) = delete;
    FileLimit &operator=(const FileLimit &) = delete;

private:
    rlimit m_saved{};
};

// Whatever another program does to the file while we run, the next save writes every text
// whole and a restart reads the same texts; with more long texts than the process may open
// files, and the open files never growing with them. The texts are in the store already (the
// save before), so the load writes nothing.
TEST_F(LongTextTest, NothingDoneToTheFileCutsAText)
{
    constexpr int Limit = 64;
    constexpr int LongTexts = 80;
    QList<ClipboardItem> items;
    // Just long enough to leave memory, so the fixture stays small (3 MB).
    for (int i = 0; i < LongTexts; ++i)
        items.append(item(
            longText(i, Pieces[i % std::size(Pieces)], 2 * ItemText::HeadCharacters + 400), i));
    items.insert(3, item(QStringLiteral("short"), 90));
    QList<ClipboardItem> withoutOne = items;
    withoutOne.removeAt(7);

    const auto writeInPlace = [this](const QByteArray &bytes) {
        QFile f(historyPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(0));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    // The same items with spaces and line breaks between the tokens: every text moves.
    const auto spaced = [](QByteArray bytes) {
        return bytes.replace("[{", "[\n  {").replace("},{", "},\n  {").replace("\":", "\": ");
    };
    const QString moved = dir.filePath(QStringLiteral("moved"));
    const struct
    {
        const char *what;
        std::function<void()> change;
    } cases[] = {
        {"rewritten in place with other spacing", [&] { writeInPlace(spaced(expected(items))); }},
        {"rewritten in place without one text", [&] { writeInPlace(expected(withoutOne)); }},
        {"truncated",
         [&] { ASSERT_EQ(::truncate(QFile::encodeName(historyPath()).constData(), 1000), 0); }},
        {"replaced by rename",
         [&] {
             const QString other = base() + QStringLiteral("/other.json");
             QFile f(other);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(expected(withoutOne));
             f.close();
             ASSERT_EQ(std::rename(QFile::encodeName(other).constData(),
                                   QFile::encodeName(historyPath()).constData()),
                       0);
         }},
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(historyPath())); }},
        {"folder moved", [&] { ASSERT_TRUE(QDir().rename(base(), moved)); }},
        {"rewritten in place by another program",
         [&] {
             const QString other = base() + QStringLiteral("/other.json");
             QFile f(other);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(spaced(expected(withoutOne)));
             f.close();
             ASSERT_EQ(
                 QProcess::execute(QStringLiteral("sh"),
                                   {QStringLiteral("-c"), QStringLiteral("cat \"$0\" > \"$1\""),
                                    other, historyPath()}),
                 0);
         }},
        {"truncated by another program",
         [&] {
             ASSERT_EQ(QProcess::execute(
                           QStringLiteral("sh"),
                           {QStringLiteral("-c"), QStringLiteral(": > \"$0\""), historyPath()}),
                       0);
         }},
        {"rewritten in place on a full disk",
         [&] {
             StorageFaults::longTextsFull = true;
             writeInPlace(expected(withoutOne));
             StorageFaults::longTextsFull = false;
         }},
    };
    // What must come back, fixed before anything is saved (a saved text leaves memory).
    const ClipboardItem copy = item(QStringLiteral("the next copy"), 95);
    QList<ClipboardItem> want = items;
    want.prepend(copy);
    const QByteArray wantFile = expected(want);
    QStringList wantTexts;
    for (const ClipboardItem &i : want)
        wantTexts.append(i.content.whole().text());
    const auto expectWhole = [&](const QList<ClipboardItem> &got) {
        ASSERT_EQ(got.size(), wantTexts.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            // The head first, as search asks for it: read alone where it stayed on disk.
            const QString head = got[i].content.head();
            EXPECT_TRUE(wantTexts[i].startsWith(head) &&
                        head.size() >= std::min(wantTexts[i].size(), ItemText::HeadCharacters))
                << i;
            EXPECT_TRUE(got[i].content.whole().text() == wantTexts[i]) << i;
        }
    };
    ASSERT_LT(openFiles(), Limit - 16);
    FileLimit limit(Limit);
    const auto restore = qScopeGuard([] { StorageFaults::longTextsFull = false; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(moved).removeRecursively();
        makeStore()->saveNow(items);
        const int before = openFiles();
        auto store = makeStore();
        const quint64 written = LongTextFile::writtenBytes();
        QList<ClipboardItem> held = store->load();
        ASSERT_EQ(held.size(), items.size());
        EXPECT_FALSE(held.first().content.isHeld());
        EXPECT_EQ(LongTextFile::writtenBytes(), written) << "nothing written at the load";
        EXPECT_LE(openFiles(), before + 1) << "one handle on the history, the texts' one shared";
        logLines.clear();

        c.change();
        held.prepend(copy);
        store->saveNow(held);
        EXPECT_LE(openFiles(), before + 1);
        expectWhole(held);
        store.reset();
        held.clear();
        EXPECT_TRUE(readFile() == wantFile) << "every text written whole";

        auto restarted = makeStore();
        expectWhole(restarted->load());
        EXPECT_TRUE(logLines.isEmpty()) << logLines.join(u'\n').toStdString();
    }
}

// A second load by the same store, of a file put in the first one's place (the same texts at
// other places), takes nothing from the first file.
TEST_F(LongTextTest, ASecondLoadNeverTakesItsTextsFromTheFirstFile)
{
    QList<ClipboardItem> items;
    for (int i = 0; i < 3; ++i)
        items.append(item(longText(i, Pieces[i], 2 * ItemText::HeadCharacters + 400), i));
    makeStore()->saveNow(items);
    auto store = makeStore();
    ASSERT_EQ(store->load().size(), items.size());

    const QString other = base() + QStringLiteral("/other.json");
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(expected(items).replace("[{", "[\n  {").replace("},{", "},\n  {"));
    f.close();
    ASSERT_EQ(std::rename(QFile::encodeName(other).constData(),
                          QFile::encodeName(historyPath()).constData()),
              0);
    const QList<ClipboardItem> again = store->load();
    expectSameTexts(again, items);
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join(u'\n').toStdString();
}

// A child saving a history of long texts again and again, killed at random moments: the file
// is always whole, one of the snapshots, and no text is lost.
TEST_F(LongTextTest, KilledDuringSavesLosesNothing)
{
    QList<ClipboardItem> items;
    for (int i = 0; i < 24; ++i)
        items.append(item(longText(i, Pieces[i % std::size(Pieces)], 40000 + 4000 * i), i));
    makeStore()->saveNow(items);
    IdHash<QString> texts;
    for (const ClipboardItem &i : items)
        texts.insert(i.id, i.content.whole().text());

    std::mt19937 random(29);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        auto store = makeStore();
        QList<ClipboardItem> loaded = store->load();
        ASSERT_FALSE(store->lastLoadFailed());
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            // New copies on top, an edit, a reorder: copies and encodings mixed.
            for (int n = 0;; ++n) {
                ClipboardItem fresh = item(longText(1000 + n, Pieces[n % 3], 50000), 100 + n);
                loaded.prepend(fresh);
                loaded[loaded.size() / 2].detectedTags.insert(ContentTag::Code);
                loaded.move(loaded.size() - 1, 1);
                if (loaded.size() > 30)
                    loaded.removeLast();
                store->saveNow(loaded);
                const char done = 1;
                if (::write(pipeEnds[1], &done, 1) != 1)
                    ::_exit(1);
            }
        }
        ::close(pipeEnds[1]);
        // Kill after a random number of saves, at a random point of the next one.
        const int saves = int(random() % 3);
        char byte;
        for (int s = 0; s < saves; ++s)
            ASSERT_EQ(::read(pipeEnds[0], &byte, 1), 1);
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 4000);
        while (std::chrono::steady_clock::now() < until) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(pipeEnds[0]);

        auto after = makeStore();
        const QList<ClipboardItem> reloaded = after->load();
        ASSERT_FALSE(after->lastLoadFailed());
        for (const ClipboardItem &i : reloaded) {
            const QString text = i.content.whole().text();
            if (texts.contains(i.id))
                EXPECT_TRUE(text == texts.value(i.id)) << "a text changed";
            else
                texts.insert(i.id, text);
        }
        EXPECT_GE(reloaded.size(), loaded.size()) << "an item was lost";
        // Where the folder has no unnamed files (FUSE, NFS) the killed save left its file,
        // which the start removed.
        EXPECT_TRUE(
            QDir(base())
                .entryList({QStringLiteral("history.json.?*"), QStringLiteral(".long-texts-*")},
                           QDir::Files | QDir::Hidden)
                .isEmpty());
    }
    logLines.removeIf([](const QString &line) {
        return line.startsWith(QStringLiteral("[HistoryStore] Removed "));
    });
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join(u'\n').toStdString();
}

// The system's lease break time (/proc/sys/fs/lease-break-time) set low for a test and put back:
// a writer that a stopped program's read lease would hold back gets in at once. Only root may
// set it; elsewhere it stays as it is (the writer then waits out the usual 45 s wherever a lease
// is held).
class LeaseBreakTime
{
public:
    explicit LeaseBreakTime(int seconds)
    {
        QFile file(QString::fromLatin1(Path));
        if (file.open(QIODevice::ReadOnly))
            m_saved = file.readAll().trimmed();
        if (!m_saved.isEmpty() && !set(QByteArray::number(seconds)))
            m_saved.clear();
    }
    ~LeaseBreakTime()
    {
        if (!m_saved.isEmpty())
            set(m_saved);
    }
    LeaseBreakTime(const LeaseBreakTime &) = delete;
    LeaseBreakTime &operator=(const LeaseBreakTime &) = delete;

private:
    static constexpr const char *Path = "/proc/sys/fs/lease-break-time";
    static bool set(const QByteArray &value)
    {
        QFile file(QString::fromLatin1(Path));
        return file.open(QIODevice::WriteOnly) && file.write(value + '\n') > 0;
    }
    QByteArray m_saved;
};

// Runs body in a child process, as a start of the program would; answers its exit status.
int inChild(const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The program stopped (Ctrl+Z, a debugger, a frozen session) longer than the lease break time
// while another program truncates history.json or overwrites its second half in place: once
// it goes on and quits, the file holds every long text whole, and the next start reads them
// whole. A start that finds its texts in the store writes next to nothing.
TEST_F(LongTextTest, ATextSurvivesAWriterWhileTheProgramIsStopped)
{
    const struct
    {
        const char *what;
        int texts;
        qsizetype units;
        QString command; // $0 is history.json, $1 half its size in 4 KiB blocks
    } cases[] = {
        {"truncated", 40, 60000, QStringLiteral(": > \"$0\"")},
        {"second half overwritten in place", 40, 60000,
         QStringLiteral("dd if=/dev/zero of=\"$0\" bs=4096 seek=\"$1\" count=\"$1\" "
                        "conv=notrunc status=none")},
        {"6,000 texts, truncated", 6000, ItemText::LongUnits + 200, QStringLiteral(": > \"$0\"")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : {LongTextFile::StoreName, LongTextFile::IndexName})
            QFile::remove(base() + u'/' + name);
        QList<ClipboardItem> items;
        for (int i = 0; i < c.texts; ++i)
            items.append(item(longText(i, Pieces[i % std::size(Pieces)], c.units + i % 97), i));
        items.insert(1, item(QStringLiteral("short"), -1));
        QStringList texts;
        for (const ClipboardItem &i : std::as_const(items))
            texts.append(i.content.whole().text());
        {
            // Written as another program (or an earlier version) would: no store yet.
            const QByteArray bytes = expected(items);
            QFile f(historyPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        const qint64 halfBlocks = QFileInfo(historyPath()).size() / 2 / 4096;
        items.clear();
        // Checks a load: the same texts, whole; answers how many differ.
        const auto wrong = [&](const QList<ClipboardItem> &loaded) {
            int bad = int(std::abs(loaded.size() - texts.size()));
            for (qsizetype i = 0; i < std::min(loaded.size(), texts.size()); ++i)
                bad += loaded[i].content.whole().text() != texts[i];
            return bad;
        };

        // The first start: the texts go into the store.
        ASSERT_EQ(inChild([&] {
                      auto store = makeStore();
                      QList<ClipboardItem> loaded = store->load();
                      store->saveNow(loaded);
                      return std::min(wrong(loaded), 100);
                  }),
                  0);

        // The next start, stopped after its load while the file is changed, then its quit.
        int toParent[2];
        int toChild[2];
        ASSERT_EQ(::pipe(toParent), 0);
        ASSERT_EQ(::pipe(toChild), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto store = makeStore();
            const quint64 before = LongTextFile::writtenBytes();
            QList<ClipboardItem> loaded = store->load();
            const quint64 written = LongTextFile::writtenBytes() - before;
            char go = 0;
            if (::write(toParent[1], &written, sizeof written) != sizeof written ||
                ::read(toChild[0], &go, 1) != 1)
                ::_exit(101);
            store->saveNow(loaded);
            ::_exit(std::min(wrong(loaded), 100));
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        quint64 written = 0;
        ASSERT_EQ(::read(toParent[0], &written, sizeof written), qsizetype(sizeof written));
        EXPECT_LE(written, quint64(1) << 20) << "an unchanged start writes next to nothing";
        ASSERT_EQ(::kill(child, SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the program is stopped before the file changes";
        {
            LeaseBreakTime shortBreak(1);
            EXPECT_EQ(QProcess::execute(QStringLiteral("sh"),
                                        {QStringLiteral("-c"), c.command, historyPath(),
                                         QString::number(halfBlocks)}),
                      0);
        }
        ASSERT_EQ(::kill(child, SIGCONT), 0);
        const char go = 1;
        ASSERT_EQ(::write(toChild[1], &go, 1), 1);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(toParent[0]);
        ::close(toChild[1]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "texts the stopped program no longer had whole";

        // And the start after: every text whole.
        auto restarted = makeStore();
        const quint64 before = LongTextFile::writtenBytes();
        const QList<ClipboardItem> loaded = restarted->load();
        EXPECT_FALSE(restarted->lastLoadFailed());
        EXPECT_EQ(wrong(loaded), 0);
        EXPECT_LE(LongTextFile::writtenBytes() - before, quint64(1) << 20);
    }
}

// Flips one byte of a file at `at` (from its end when negative).
void flipByte(const QString &path, qint64 at)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(at >= 0 ? at : file.size() + at));
    char byte = 0;
    ASSERT_TRUE(file.getChar(&byte));
    ASSERT_TRUE(file.seek(at >= 0 ? at : file.size() - 1 + at + 1));
    ASSERT_TRUE(file.putChar(char(byte ^ 0x5a)));
}

// The store of long texts is what a later start finds its texts in: an unchanged one writes
// nothing; one that does not check out (deleted, cut, its index lost or damaged, keyed
// otherwise, not ours) is started anew from history.json, said in the log where something was
// there; one held by another instance, or a disk that takes nothing, leaves the texts whole for
// this run. Either way the texts are whole, and the start after (or, when none could be stored,
// the one after that) writes nothing.
// The store's index as its first version wrote it, before it kept spellings: each record's
// entry ends after its length.
void writeIndexWithoutSpellings(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    file.close();
    // Each entry now: 64 bytes, then its item's element (its length, then its bytes).
    constexpr qsizetype Header = 32, Entry = 64, OldEntry = 40, Digest = 32;
    QByteArray old = now.first(Header);
    old[7] = '1';
    qsizetype at = Header;
    while (at + Digest < now.size()) {
        old.append(now.sliced(at, OldEntry));
        qint64 element = 0;
        std::memcpy(&element, now.constData() + at + Entry, sizeof element);
        at += Entry + qsizetype(sizeof element) + element;
    }
    ASSERT_EQ(at + Digest, now.size());
    old.append(QCryptographicHash::hash(old, QCryptographicHash::Sha256));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(old), old.size());
}

// A text leaves memory when it has more than LongUnits units, or when its UTF-8 takes more than
// as many bytes (a surrogate pair takes four); one whose head would be the whole leaves it too.
// Each reads back whole after a save and a load.
TEST_F(LongTextTest, ATextLeavesMemoryByItsUnitsOrByItsBytes)
{
    const QString emoji = QStringLiteral("\U0001F600");
    const struct
    {
        const char *what;
        QString text;
        bool leaves;
    } rows[] = {
        {"ASCII, at the length", QString(ItemText::LongUnits, u'a'), false},
        {"two bytes a unit, at the bytes", QString(ItemText::LongUnits / 2, u'\u00e9'), false},
        {"two bytes a unit, past the bytes", QString(ItemText::LongUnits / 2 + 1, u'\u00e9'), true},
        {"three bytes a unit, below the bytes", QString(ItemText::LongUnits / 3, u'\u65e5'), false},
        {"three bytes a unit, past the bytes", QString(ItemText::LongUnits / 3 + 1, u'\u65e5'),
         true},
        {"pairs, at the bytes", emoji.repeated(ItemText::LongUnits / 4), false},
        {"pairs, past the bytes", emoji.repeated(ItemText::LongUnits / 4 + 1), true},
        {"a head of the whole", QString(30000, u'\uD55C'), true},
    };
    QList<ClipboardItem> items;
    for (const auto &row : rows) {
        EXPECT_EQ(ItemText(row.text).isLong(), row.leaves) << row.what;
        items.append(item(row.text, int(items.size())));
    }
    makeStore()->saveNow(items);
    const QList<ClipboardItem> loaded = makeStore()->load();
    ASSERT_EQ(loaded.size(), items.size());
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(loaded[i].content.isLong(), rows[i].leaves);
        EXPECT_TRUE(loaded[i].content.whole().text() == rows[i].text);
        EXPECT_TRUE(loaded[i].content.head() == rows[i].text);
    }
}

// A later start finds each long text the store holds by its bytes in the history, decoding
// none; bytes it does not know (another spelling of a text, a text changed in place, an index
// from before spellings were kept) are decoded as before, and known from the next start on.
TEST_F(LongTextTest, ALaterStartKnowsItsLongTextsByTheirBytes)
{
    const QString word = QStringLiteral("plain words");
    const auto changedFirst = [&](QList<ClipboardItem> items) {
        QString text = items.first().content.whole().text();
        text.replace(text.indexOf(word), word.size(), QStringLiteral("plane words"));
        items.first().content = text;
        return items;
    };
    const auto replaceInFile = [&](const QByteArray &from, const QByteArray &to) {
        QByteArray bytes = readFile();
        const qsizetype at = bytes.indexOf(from);
        ASSERT_GE(at, 0);
        bytes.replace(at, from.size(), to);
        QFile file(historyPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    const QString index = base() + u'/' + LongTextFile::IndexName;
    const struct
    {
        const char *what;
        std::function<void()> change;
        bool changesText;
        qsizetype known;     // long texts found by their bytes
        qsizetype nextKnown; // the same at the start after
    } cases[] = {
        {"unchanged", [] {}, false, MixedLongCount, MixedLongCount},
        // The writer keeps an element in another spelling while its item is unchanged.
        {"a text spelt otherwise", [&] { replaceInFile("plain words", "\\u0070lain words"); },
         false, MixedLongCount - 1, MixedLongCount - 1},
        {"a text changed in place", [&] { replaceInFile("plain words", "plane words"); }, true,
         MixedLongCount - 1, MixedLongCount},
        {"an index without spellings", [&] { writeIndexWithoutSpellings(index); }, false, 0,
         MixedLongCount},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &path : {base() + u'/' + LongTextFile::StoreName, index, historyPath()})
            QFile::remove(path);
        makeStore()->saveNow(mixedHistory());
        c.change();
        const QList<ClipboardItem> want =
            c.changesText ? changedFirst(mixedHistory()) : mixedHistory();
        {
            auto history = makeStore();
            const quint64 before = LongTextFile::spellingsFound();
            const QList<ClipboardItem> loaded = history->load();
            EXPECT_EQ(LongTextFile::spellingsFound() - before, quint64(c.known));
            expectSameTexts(loaded, want);
            for (qsizetype i = 0; i < loaded.size(); ++i)
                EXPECT_EQ(loaded[i].content.head(), want[i].content.head()) << i;
            history->saveNow(loaded);
        }
        auto next = makeStore();
        const quint64 before = LongTextFile::spellingsFound();
        expectSameTexts(next->load(), want);
        EXPECT_EQ(LongTextFile::spellingsFound() - before, quint64(c.nextKnown));
    }
}

TEST_F(LongTextTest, AStartFindsItsTextsInTheStoreOrStoresThemAgain)
{
    QStringList texts;
    for (int i = 0; i < 6; ++i)
        texts.append(longText(i, Pieces[size_t(i) % std::size(Pieces)], 30000 + 1000 * i));
    qint64 textBytes = 0; // at least a byte a unit, of the texts that leave memory
    for (const QString &text : std::as_const(texts))
        textBytes += ItemText(text).isLong() ? text.size() : 0;
    ASSERT_GT(textBytes, 4 * 30000);
    const QString store = base() + u'/' + LongTextFile::StoreName;
    const QString index = base() + u'/' + LongTextFile::IndexName;
    int lockFd = -1;
    const auto restore = qScopeGuard([&] {
        StorageFaults::longTextsFull = false;
        if (lockFd >= 0)
            ::close(lockFd);
    });
    const struct
    {
        const char *what;
        std::function<void()> change;
        bool writesTexts; // the load writes the texts again
        const char *log;  // what the log says, if anything
        std::function<void()> undo;
        bool nextWrites = false; // the start after writes them (none could be stored)
    } cases[] = {
        {"unchanged", [] {}, false, nullptr, {}},
        {"store deleted", [&] { QFile::remove(store); }, true, nullptr, {}},
        {"index deleted", [&] { QFile::remove(index); }, true, nullptr, {}},
        {"index damaged", [&] { flipByte(index, 40); }, true, "its index is damaged", {}},
        {"store cut short",
         [&] { ASSERT_TRUE(QFile(store).resize(QFileInfo(store).size() / 2)); },
         true,
         "shorter than its index says",
         {}},
        {"store keyed otherwise", [&] { flipByte(store, 16); }, true, "another key", {}},
        {"store not ours", [&] { flipByte(store, 0); }, true, "not ours", {}},
        {"store held by another instance",
         [&] {
             lockFd = ::open(QFile::encodeName(store).constData(), O_RDONLY | O_CLOEXEC);
             ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
         },
         true, nullptr,
         [&] {
             ::close(lockFd);
             lockFd = -1;
         }},
        {"disk full, store deleted",
         [&] {
             QFile::remove(store);
             StorageFaults::longTextsFull = true;
         },
         false, nullptr, [] { StorageFaults::longTextsFull = false; }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &path : {store, index, historyPath()})
            QFile::remove(path);
        {
            QList<ClipboardItem> items;
            for (qsizetype i = 0; i < texts.size(); ++i)
                items.append(item(texts[i], int(i)));
            makeStore()->saveNow(items);
        } // the store closes with the last text
        ASSERT_TRUE(QFileInfo::exists(index));
        c.change();
        logLines.clear();
        {
            auto history = makeStore();
            const quint64 before = LongTextFile::writtenBytes();
            QList<ClipboardItem> loaded = history->load();
            const quint64 written = LongTextFile::writtenBytes() - before;
            if (c.writesTexts)
                EXPECT_GE(written, quint64(textBytes));
            else
                EXPECT_LT(written, quint64(texts.first().size()));
            ASSERT_EQ(loaded.size(), texts.size());
            for (qsizetype i = 0; i < texts.size(); ++i)
                EXPECT_TRUE(loaded[i].content.whole().text() == texts[i]) << i;
            if (c.log)
                EXPECT_EQ(logLines.filter(QString::fromLatin1(c.log)).size(), 1)
                    << logLines.join(u'\n').toStdString();
            else
                EXPECT_TRUE(logLines.isEmpty()) << logLines.join(u'\n').toStdString();
            if (c.undo)
                c.undo();
            history->saveNow(loaded); // the quit: texts still in memory go into the store
        }
        auto next = makeStore();
        const quint64 before = LongTextFile::writtenBytes();
        const QList<ClipboardItem> again = next->load();
        if (c.nextWrites)
            EXPECT_GE(LongTextFile::writtenBytes() - before, quint64(textBytes));
        else
            EXPECT_EQ(LongTextFile::writtenBytes() - before, 0u)
                << "the start after writes nothing";
        ASSERT_EQ(again.size(), texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(again[i].content.whole().text() == texts[i]) << i;
    }
}

// Clearing the history takes its long texts out of the store once their items are gone, with
// no save to follow.
TEST_F(LongTextTest, ClearingTheHistoryTakesItsTextsOutOfTheStore)
{
    auto store = makeStore();
    {
        QList<ClipboardItem> items;
        for (int i = 0; i < 3; ++i)
            items.append(item(longText(i, Pieces[size_t(i)], 50000), i));
        store->saveNow(items);
        ASSERT_EQ(LongTextFile::openStore(base())->recordCount(), 3);
        store->clear();
    }
    scheduler.runPending();
    store.reset();
    const auto reopened = LongTextFile::openStore(base());
    ASSERT_TRUE(reopened && reopened->isStore());
    EXPECT_EQ(reopened->recordCount(), 0);
    EXPECT_LT(reopened->diskBytes(), 64 << 10) << "their blocks given back";
}

// Every way the program hands an item's text on gets the whole text of a long item that only
// the history file holds.
TEST_F(LongTextTest, EveryConsumerGetsTheWholeText)
{
    const QString whole = longText(7, Pieces[1] + Pieces[2], 150000);
    const QString other = longText(8, Pieces[0], 90000);
    makeStore()->saveNow({item(whole, 2), item(other, 1)});

    const struct
    {
        const char *what;
        // Does what the consumer does with the first item; answers the text it ended up with.
        std::function<QString(ClipboardManager &, const ClipboardItem &)> use;
        QString expected;
    } cases[] = {
        {"copy and paste",
         [this](ClipboardManager &m, const ClipboardItem &i) {
             EXPECT_TRUE(m.copyToPasteboard(i, true));
             return pasteboard.content().stringForType(PasteboardType::String).value_or(QString());
         },
         whole},
        {"export",
         [](ClipboardManager &, const ClipboardItem &i) {
             JsonWriter w;
             CodableClipboardItem::fromItem(i).encode(w);
             QString read;
             HistoryReader::read(
                 QByteArray("[") + w.take() + "]", [](const QUuid &) { return false; },
                 [&](HistoryReader::Element &e) { read = e.item.content.whole().text(); }, nullptr);
             return read;
         },
         whole},
        {"copied again",
         [this, &whole](ClipboardManager &m, const ClipboardItem &i) {
             copyText(whole);
             scheduler.advance(1ms);
             EXPECT_EQ(m.history().size(), 2);
             EXPECT_EQ(m.history().first().id, i.id) << "the copy is the same item";
             return m.history().first().content.whole().text();
         },
         whole},
        {"edited",
         [this](ClipboardManager &m, const ClipboardItem &i) {
             m.updateText(i, i.content.whole().text() + QStringLiteral(" more"));
             scheduler.advance(1ms);
             return m.history().first().content.whole().text();
         },
         whole + QStringLiteral(" more")},
        {"imported duplicate",
         [](ClipboardManager &m, const ClipboardItem &i) {
             ClipboardItem copy = i;
             copy.id = QUuid::createUuid();
             copy.content = i.content.whole().text();
             const auto [added, duplicates] = m.importItems({copy});
             EXPECT_EQ(added, 0);
             EXPECT_EQ(duplicates.value(copy.id), i.id);
             return m.history().first().content.whole().text();
         },
         whole},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ClipboardManager &m = startManager();
        ASSERT_EQ(m.history().size(), 2);
        const ClipboardItem first = m.history().first();
        ASSERT_TRUE(first.content.isLong());
        ASSERT_FALSE(first.content.isHeld());
        EXPECT_TRUE(c.use(m, first) == c.expected);
        manager.reset();
        makeStore()->saveNow({item(whole, 2), item(other, 1)});
    }
}

// Cuts the store of long texts in folder, as anyone who may write our files can.
int cutStore(const QString &folder)
{
    return int(
        ::truncate(QFile::encodeName(folder + u'/' + LongTextFile::StoreName).constData(), 0) == 0);
}

// Changes a byte at each 512th byte of the store of long texts in folder (every record starts
// on such a boundary); answers how many it changed.
int changeStore(const QString &folder)
{
    QFile store(folder + u'/' + LongTextFile::StoreName);
    if (!store.open(QIODevice::ReadWrite))
        return 0;
    int changed = 0;
    char byte;
    for (qint64 at = 512; store.seek(at) && store.getChar(&byte); at += 512) {
        store.seek(at);
        changed += store.putChar(byte == 'X' ? 'Y' : 'X');
    }
    return changed;
}

// A form of a head, as search keeps one.
QByteArray utf8Form(QStringView head)
{
    return head.toUtf8();
}

// A loaded long text leaves its head on disk until asked for, then reads only its first bytes,
// once, and counts its characters when first asked; bytes changed or cut under it give no head
// rather than a wrong one.
TEST_F(LongTextTest, ALoadedTextReadsItsHeadAndCountOnceWhenAsked)
{
    const QList<ClipboardItem> items = mixedHistory();
    QStringList heads; // before the save, after which they read from the store
    QStringList wholes;
    QList<qsizetype> counts;
    for (const ClipboardItem &i : items) {
        heads.append(i.content.head());
        wholes.append(i.content.whole().text());
        counts.append(i.content.characterCount());
    }
    makeStore()->saveNow(items);
    {
        const QList<ClipboardItem> loaded = makeStore()->load();
        ASSERT_EQ(loaded.size(), items.size());
        for (qsizetype i = 0; i < loaded.size(); ++i) {
            const ItemText &text = loaded[i].content;
            if (!text.isLong())
                continue;
            SCOPED_TRACE(i);
            EXPECT_FALSE(text.isHeadInMemory());
            // A form made for one reader in a hurry is not kept.
            EXPECT_EQ(text.headForm(utf8Form, false), heads[i].toUtf8());
            EXPECT_FALSE(text.isHeadFormInMemory(utf8Form));
            const quint64 reads = LongTextFile::readCount();
            // A form of the head (search's) is kept in its place: the head stays on disk.
            EXPECT_EQ(text.headForm(utf8Form), heads[i].toUtf8());
            EXPECT_TRUE(text.isHeadFormInMemory(utf8Form));
            EXPECT_FALSE(text.isHeadInMemory());
            EXPECT_EQ(text.headForm(utf8Form), heads[i].toUtf8());
            EXPECT_EQ(text.headForm(utf8Form, false), heads[i].toUtf8());
            EXPECT_EQ(LongTextFile::readCount(), reads + 1) << "its first bytes, once";
            EXPECT_TRUE(text.head() == heads[i]);
            EXPECT_TRUE(text.isHeadInMemory());
            text.head();
            EXPECT_EQ(LongTextFile::readCount(), reads + 2) << "its first bytes, once more";
            // Its characters are counted when first shown, from the whole read back once.
            EXPECT_EQ(text.characterCount(), counts[i]);
            EXPECT_EQ(text.characterCount(), counts[i]);
            EXPECT_EQ(LongTextFile::readCount(), reads + 3);
            EXPECT_FALSE(text.isHeld());
        }
    }

    const struct
    {
        const char *what;
        int (*change)(const QString &);
    } cases[] = {{"cut", cutStore}, {"changed in place", changeStore}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // While the history file they were loaded from is the one held for the next save,
        // the texts come back whole from there, each stored anew.
        {
            auto store = makeStore();
            const QList<ClipboardItem> loaded = store->load();
            ASSERT_GE(c.change(base()), 1);
            logLines.clear();
            for (qsizetype i = 0; i < loaded.size(); ++i) {
                if (!loaded[i].content.isLong())
                    continue;
                SCOPED_TRACE(i);
                EXPECT_EQ(loaded[i].content.headForm(utf8Form), heads[i].toUtf8());
                EXPECT_TRUE(loaded[i].content.head() == heads[i]);
                EXPECT_TRUE(loaded[i].content.whole().text() == wholes[i]);
            }
            EXPECT_EQ(logLines.size(), MixedLongCount) << logLines.join(u'\n').toStdString();
            EXPECT_EQ(logLines.filter(QStringLiteral("taken whole from the history file")).size(),
                      MixedLongCount);
        }
        // Once that file is gone, nothing gives them: no head, never a wrong one.
        const QList<ClipboardItem> loaded = makeStore()->load();
        ASSERT_GE(c.change(base()), 1);
        logLines.clear();
        qsizetype longTexts = 0;
        for (const ClipboardItem &i : loaded) {
            if (!i.content.isLong())
                continue;
            ++longTexts;
            const quint64 failed = ItemText::failedReads();
            EXPECT_TRUE(i.content.head().isEmpty());
            EXPECT_FALSE(i.content.isHeadInMemory()) << "asked again next time";
            EXPECT_GT(ItemText::failedReads(), failed);
        }
        EXPECT_EQ(longTexts, MixedLongCount);
        EXPECT_EQ(logLines.filter(QStringLiteral("could not be read back")).size(), longTexts);
        for (const ClipboardItem &i : loaded) {
            if (!i.content.isLong())
                continue;
            EXPECT_TRUE(i.content.headForm(utf8Form).isNull());
            EXPECT_FALSE(i.content.isHeadFormInMemory(utf8Form)) << "asked again next time";
        }
    }
}

// A text its private copy cannot give back is never written shorter than it is: the next save
// takes it whole from the history file, where its bytes are still that text, and the copy
// gets it again.
TEST_F(LongTextTest, ATextTheCopyCannotGiveBackIsNeverWrittenShorter)
{
    const QList<ClipboardItem> items = mixedHistory();
    auto store = makeStore();
    store->saveNow(items);
    QList<ClipboardItem> changed = items;
    for (ClipboardItem &i : changed)
        i.timestamp = i.timestamp.addSecs(1); // every long item is encoded anew
    const QByteArray wanted = expected(changed);
    ASSERT_GE(cutStore(base()), 1);
    logLines.clear();

    store->saveNow(changed);
    EXPECT_EQ(readFile(), wanted);
    EXPECT_EQ(store->lastReusedCount(), 0);
    EXPECT_TRUE(logLines.filter(QStringLiteral("taken whole from the history file")).size() ==
                MixedLongCount)
        << logLines.join(u'\n').toStdString();
    expectSameTexts(makeStore()->load(), items);
    logLines.clear();
    expectSameTexts(changed, items);
    EXPECT_TRUE(logLines.isEmpty()) << "the texts read back whole again";
}

// A text that neither the store nor the history file gives back whole is never saved shorter as
// if it were whole, and never stops the rest: the save writes every other item whole, leaves
// that one out, and says so in the log and to people.
TEST_F(LongTextTest, ATextNowhereToBeHadWholeLeavesTheOthersSaved)
{
    const QList<ClipboardItem> items = mixedHistory();
    auto store = makeStore();
    QStringList told;
    store->setProblemHandler([&](const QString &message) { told.append(message); });
    store->saveNow(items);
    ASSERT_GE(cutStore(base()), 1);
    ASSERT_EQ(::truncate(QFile::encodeName(historyPath()).constData(), 0), 0);
    logLines.clear();

    store->saveNow(items);
    scheduler.runPending();
    QList<ClipboardItem> whole;
    for (const ClipboardItem &i : items) {
        if (!i.content.isLong())
            whole.append(i);
    }
    EXPECT_EQ(readFile(), expected(whole)) << "every other item, whole";
    EXPECT_EQ(logLines.filter(QStringLiteral("left out of the history file")).size(), 1)
        << logLines.join(u'\n').toStdString();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("could not be read back whole")));

    // Said once: the next save leaves them out again without a word.
    store->saveNow(items);
    scheduler.runPending();
    EXPECT_EQ(readFile(), expected(whole));
    EXPECT_EQ(told.size(), 1);
}

// The private copy's disk use follows the texts in use, whether the file system punches holes
// or not: records start on block boundaries, and a copy that wastes more than it holds (and
// than a few MiB) is compacted into a fresh one, the texts staying whole.
TEST_F(LongTextTest, TheCopysDiskUseFollowsTheTextsInUse)
{
    for (const bool store : {false, true})
        for (const bool punch : {true, false}) {
            SCOPED_TRACE(store ? "the store" : "a file for one run");
            SCOPED_TRACE(punch ? "holes punched" : "no hole punching");
            StorageFaults::noHolePunching = !punch;
            const auto restore = qScopeGuard([] { StorageFaults::noHolePunching = false; });
            QDir().mkpath(base());
            for (const QString &name : {LongTextFile::StoreName, LongTextFile::IndexName})
                QFile::remove(base() + u'/' + name);
            auto file = store ? LongTextFile::openStore(base()) : LongTextFile::create(base());
            ASSERT_TRUE(file);
            ASSERT_EQ(file->isStore(), store);
            std::mt19937 random(7);
            std::deque<std::pair<ItemText, QString>> inUse; // a history limit of 25
            for (int i = 0; i < 2000; ++i) {
                QString text = longText(i, Pieces[0], 41000 + qsizetype(random() % 2000));
                ItemText stored(text);
                stored.keepIn(file);
                ASSERT_FALSE(stored.isHeld());
                inUse.emplace_back(std::move(stored), std::move(text));
                if (inUse.size() > 25)
                    inUse.pop_front();
                // As each save does.
                file->commit();
                file->compactIfWasteful();
            }
            const qint64 live = file->liveBytes();
            EXPECT_LE(live, 26 * (43000 + 4096));
            EXPECT_LE(file->diskBytes(),
                      live + std::max(live, LongTextFile::CompactWaste) + (256 << 10))
                << "live " << live;
            for (const auto &[stored, text] : inUse)
                EXPECT_TRUE(stored.whole().text() == text);
            EXPECT_TRUE(logLines.isEmpty()) << logLines.join(u'\n').toStdString();
            if (!store)
                continue;
            // Moved or not, the store is found again by the next start with the texts in use.
            QStringList texts;
            for (const auto &[stored, text] : inUse)
                texts.append(text);
            inUse.clear();
            file.reset();
            auto reopened = LongTextFile::openStore(base());
            ASSERT_TRUE(reopened && reopened->isStore());
            EXPECT_EQ(reopened->recordCount(), texts.size());
            const quint64 written = LongTextFile::writtenBytes();
            for (const QString &text : std::as_const(texts)) {
                ItemText again(text);
                again.keepIn(reopened);
                EXPECT_FALSE(again.isHeld());
                EXPECT_TRUE(again.whole().text() == text);
            }
            EXPECT_EQ(LongTextFile::writtenBytes(), written) << "each text found, none written";
            EXPECT_TRUE(logLines.isEmpty()) << logLines.join(u'\n').toStdString();
        }
}

// A history of long texts among short ones, each with its own time, newest first.
QList<ClipboardItem> interleavedHistory(int longCount)
{
    QList<ClipboardItem> items;
    const QDateTime start(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < 2 * longCount; ++i) {
        ClipboardItem it;
        it.content = i % 2 == 0
                         ? longText(i, Pieces[size_t(i / 2) % std::size(Pieces)], 30000 + 500 * i)
                         : QStringLiteral("short %1").arg(i);
        it.timestamp = start.addSecs(-60 * i);
        items.append(it);
    }
    return items;
}

// What can be compared of items across a save and a load.
QStringList described(const QList<ClipboardItem> &items)
{
    QStringList out;
    for (const ClipboardItem &i : items)
        out.append(i.id.toString() + u' ' + i.timestamp.toString(Qt::ISODateWithMs) + u' ' +
                   QString::number(i.content.size()) + u' ' + i.content.whole().text().left(40) +
                   u' ' + i.content.identity());
    return out;
}

// A history.json that cannot be read at the start loses nothing whole on disk: the items it
// still holds before the fault come back, and so does every long text of the store, as the
// item that held it (id, time, kind). The file is kept aside as before, and the next save and
// start keep them. A file the user removed or emptied to [] is the user's choice.
TEST_F(LongTextTest, AHistoryThatCannotBeReadLosesNoTextTheStoreHolds)
{
    const auto cutTo = [&](double part) {
        return [this, part] {
            const QByteArray bytes = readFile();
            QFile file(historyPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes.first(qsizetype(double(bytes.size()) * part)));
        };
    };
    const auto replaceWith = [this](QByteArray bytes) {
        return [this, bytes] {
            QFile file(historyPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
    };
    const struct
    {
        const char *what;
        std::function<void()> change;
        bool fails;      // the load fails and the store's texts come back
        int wholeBefore; // items the damaged file still gives (at least)
    } cases[] = {
        {"cut to half", cutTo(0.5), true, 5},
        {"cut to a tenth", cutTo(0.1), true, 0},
        {"0 bytes", replaceWith({}), true, 0},
        {"garbage", replaceWith(QByteArray(5000, '\x07')), true, 0},
        {"removed", [this] { QFile::remove(historyPath()); }, false, 0},
        {"emptied to []", replaceWith("[]"), false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(base()).removeRecursively();
        QStringList all, longOnes; // described, newest first
        {
            const QList<ClipboardItem> items = interleavedHistory(12);
            for (const ClipboardItem &i : items) {
                all.append(described({i}));
                if (i.content.isLong())
                    longOnes.append(described({i}));
            }
            makeStore()->saveNow(items);
        }
        c.change();
        logLines.clear();
        QList<ClipboardItem> loaded;
        {
            auto history = makeStore();
            loaded = history->load();
            EXPECT_EQ(history->lastLoadFailed(), c.fails);
            history->saveNow(loaded); // the quit
            scheduler.runPending();
        }
        if (!c.fails) {
            EXPECT_TRUE(loaded.isEmpty());
            const auto reopened = LongTextFile::openStore(base());
            EXPECT_EQ(reopened->recordCount(), 0) << "the store follows the user's choice";
            continue;
        }
        EXPECT_EQ(QDir(base()).entryList({QStringLiteral("history.json.corrupt-*")}).size(), 1);
        // Every long text whole, as its own item, in the history's order; the items before the
        // fault as they were.
        QList<ClipboardItem> longGot;
        for (const ClipboardItem &i : std::as_const(loaded))
            if (i.content.isLong())
                longGot.append(i);
        EXPECT_EQ(described(longGot), longOnes);
        ASSERT_GE(loaded.size(), c.wholeBefore);
        EXPECT_EQ(described(loaded.first(c.wholeBefore)), all.first(c.wholeBefore));
        for (const QString &got : described(loaded))
            EXPECT_TRUE(all.contains(got)) << got.toStdString();
        // The next start has them from history.json again.
        auto next = makeStore();
        const QList<ClipboardItem> again = next->load();
        EXPECT_FALSE(next->lastLoadFailed());
        EXPECT_EQ(described(again), described(loaded));
    }
}

// The store checks its records after the start, in the background: records whose bytes were
// changed under it (random bytes written into it) are stored again from history.json while that
// still holds them, so a history.json cut later loses nothing.
TEST_F(LongTextTest, TheStoreFindsItsDamageAndMendsItFromTheHistory)
{
    QStringList want;
    qsizetype longCount = 0; // texts that leave memory (a text of few characters does not)
    {
        const QList<ClipboardItem> items = interleavedHistory(8);
        want = described(items);
        longCount = std::count_if(items.cbegin(), items.cend(),
                                  [](const ClipboardItem &i) { return i.content.isLong(); });
        makeStore()->saveNow(items);
    }
    ASSERT_GE(longCount, 4);
    ASSERT_GE(changeStore(base()), 8);
    logLines.clear();
    {
        auto history = makeStore();
        QList<ClipboardItem> loaded = history->load();
        EXPECT_EQ(LongTextFile::spellingsFound() > 0, true);
        scheduler.advance(HistoryStore::CheckDelay);
        scheduler.runPending();
        EXPECT_EQ(logLines.filter(QStringLiteral("taken whole from the history file")).size(),
                  longCount)
            << logLines.join(u'\n').toStdString();
        // Someone cuts history.json while we run; the quit's save still has every text.
        ASSERT_EQ(::truncate(QFile::encodeName(historyPath()).constData(), 0), 0);
        history->saveNow(loaded);
    }
    auto next = makeStore();
    const QList<ClipboardItem> again = next->load();
    EXPECT_FALSE(next->lastLoadFailed());
    EXPECT_EQ(described(again), want);
}

// A damaged store and then a history.json cut at rest: the texts whose records are damaged
// cannot be had whole from anywhere and are said to be lost; every other item comes back whole
// and is saved.
TEST_F(LongTextTest, AnUnreadableTextBesideWholeOnesLeavesTheOthersSaved)
{
    QStringList want; // the long ones but the oldest
    QString oldest;
    {
        const QList<ClipboardItem> items = interleavedHistory(8);
        oldest = items[items.size() - 2].content.whole().text();
        for (const ClipboardItem &i : items)
            if (i.content.isLong() && i.content.whole().text() != oldest)
                want.append(described({i}));
        makeStore()->saveNow(items);
    }
    // The record of the oldest long text has its middle overwritten.
    {
        QFile store(base() + u'/' + LongTextFile::StoreName);
        ASSERT_TRUE(store.open(QIODevice::ReadWrite));
        const QByteArray bytes = store.readAll();
        const qsizetype at = bytes.indexOf(oldest.left(4).toUtf8());
        ASSERT_GT(at, 0);
        ASSERT_TRUE(store.seek(at + 5000));
        store.write(QByteArray(3000, 'Z'));
    }
    ASSERT_EQ(::truncate(QFile::encodeName(historyPath()).constData(), 0), 0);
    QStringList told;
    logLines.clear();
    QList<ClipboardItem> loaded;
    {
        auto history = makeStore();
        history->setProblemHandler([&](const QString &message) { told.append(message); });
        loaded = history->load();
        EXPECT_TRUE(history->lastLoadFailed());
        history->saveNow(loaded);
        scheduler.runPending();
    }
    EXPECT_EQ(described(loaded), want);
    EXPECT_EQ(logLines.filter(QStringLiteral("could not be read back whole")).size(), 2)
        << logLines.join(u'\n').toStdString();
    EXPECT_EQ(told.size(), 1);
    loaded.clear();
    auto next = makeStore();
    EXPECT_EQ(described(next->load()), want);
}

// Whether the store's file holds these bytes anywhere.
bool storeHolds(const QString &folder, const QByteArray &bytes)
{
    QFile store(folder + u'/' + LongTextFile::StoreName);
    return store.open(QIODevice::ReadOnly) && store.readAll().contains(bytes);
}

// A deleted long text leaves the store's file once its undo window is over, with no save to
// follow, whether the file system punches holes or not; a restart neither keeps nor brings it
// back, and the waste it left is counted from the start on.
TEST_F(LongTextTest, ADeletedTextLeavesTheDisk)
{
    for (const bool punch : {true, false}) {
        SCOPED_TRACE(punch ? "holes punched" : "no hole punching");
        StorageFaults::noHolePunching = !punch;
        const auto restore = qScopeGuard([] { StorageFaults::noHolePunching = false; });
        manager.reset();
        QDir(base()).removeRecursively();
        const qsizetype count = interleavedHistory(4).size();
        makeStore()->saveNow(interleavedHistory(4));
        ClipboardManager &m = startManager();
        ASSERT_EQ(m.history().size(), count);
        QByteArray marker;
        {
            const ClipboardItem doomed = m.history().at(0);
            ASSERT_TRUE(doomed.content.isLong());
            marker = doomed.content.whole().text().left(40).toUtf8();
            ASSERT_TRUE(storeHolds(base(), marker));
            m.deleteItem(doomed);
        }
        scheduler.advance(std::chrono::seconds(5));
        EXPECT_TRUE(storeHolds(base(), marker)) << "kept while it can be undone";
        scheduler.advance(ClipboardManager::UndoTimeout + std::chrono::seconds(30));
        scheduler.runPending();
        EXPECT_FALSE(storeHolds(base(), marker)) << "still in the store after its undo window";
        manager.reset();
        startManager();
        EXPECT_EQ(manager->history().size(), count - 1);
        scheduler.advance(HistoryStore::CheckDelay);
        scheduler.runPending();
        EXPECT_FALSE(storeHolds(base(), marker)) << "back after a restart";
        manager.reset();
    }
}

// Deleted during a run that ends before its store is committed (kill -9 between the index and
// the punch): the next start's check gives the text's bytes back all the same.
TEST_F(LongTextTest, ATextNoIndexNamesLeavesTheDiskAfterTheStart)
{
    for (const bool punch : {true, false}) {
        SCOPED_TRACE(punch ? "holes punched" : "no hole punching");
        StorageFaults::noHolePunching = !punch;
        const auto restore = qScopeGuard([] { StorageFaults::noHolePunching = false; });
        QDir(base()).removeRecursively();
        QByteArray marker;
        {
            const QList<ClipboardItem> items = interleavedHistory(3);
            marker = items.first().content.whole().text().left(40).toUtf8();
            makeStore()->saveNow(items);
        }
        {
            // As if the index without it had been written, and nothing after: a run that lets
            // nothing go.
            auto history = makeStore();
            QList<ClipboardItem> loaded = history->load();
            LongTextFile::setProcessEnding(true);
            loaded.removeFirst();
            history->saveNow(loaded);
        }
        LongTextFile::setProcessEnding(false);
        ASSERT_TRUE(storeHolds(base(), marker));
        auto history = makeStore();
        EXPECT_EQ(history->load().size(), 5);
        scheduler.advance(HistoryStore::CheckDelay);
        scheduler.runPending();
        EXPECT_FALSE(storeHolds(base(), marker));
    }
}

// The store's apparent size (what cp, tar and backups copy) stays within twice the texts in use
// and 4 MiB, whether holes are punched or not.
TEST_F(LongTextTest, TheStoresApparentSizeFollowsTheTextsInUse)
{
    for (const bool punch : {true, false}) {
        SCOPED_TRACE(punch ? "holes punched" : "no hole punching");
        StorageFaults::noHolePunching = !punch;
        const auto restore = qScopeGuard([] { StorageFaults::noHolePunching = false; });
        QDir(base()).removeRecursively();
        auto history = makeStore();
        QList<ClipboardItem> items;
        qint64 most = 0;
        for (int i = 0; i < 400; ++i) {
            items.prepend(item(longText(i, Pieces[0], 41000), i));
            if (items.size() > 25)
                items.removeLast();
            history->save(items);
            scheduler.advance(std::chrono::seconds(2));
            scheduler.runPending();
            const auto file = LongTextFile::openStore(base());
            most = std::max(most, file->apparentBytes() - 2 * file->liveBytes());
        }
        EXPECT_LE(most, LongTextFile::CompactWaste + (256 << 10));
        history.reset();
        items.clear();
        // And after a restart, counted from what is there.
        auto next = makeStore();
        EXPECT_EQ(next->load().size(), 25);
    }
}

} // namespace
} // namespace sw
