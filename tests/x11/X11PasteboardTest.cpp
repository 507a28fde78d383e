#include "platform/x11/X11Pasteboard.h"
#include "WaitTimes.h"
#include "platform/Log.h"
#include "platform/PasteboardTypes.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/x11/X11GlobalEventMonitor.h"
#include "platform/x11/X11IncrSender.h"
#include "support/XvfbSession.h"
#include "x11/TestClipboardOwner.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace sw {
namespace {

using test::TestClipboardOwner;

// X11 I/O with real clients: generous, and only ever waited on for a condition.
using test::WaitMs;

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

class X11PasteboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts from an empty clipboard, whatever earlier tests left behind.
        ASSERT_TRUE(TestClipboardOwner::emptyClipboard());
        m_pasteboard = std::make_unique<X11Pasteboard>();
        ASSERT_TRUE(m_pasteboard->isWatching());
    }

    void TearDown() override
    {
        m_pasteboard.reset();
        for (auto &process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // xclip in the foreground (-quiet), so the test can end it; it owns the clipboard until
    // another owner takes it, or for `loops` requests.
    QProcess *copyWithXclip(const QByteArray &target, const QByteArray &bytes, int loops = 0)
    {
        const QString path = m_dir.filePath(QString::number(m_processes.size()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QStringList args = {QStringLiteral("-quiet"),
                            QStringLiteral("-selection"),
                            QStringLiteral("clipboard"),
                            QStringLiteral("-t"),
                            QString::fromLatin1(target),
                            QStringLiteral("-i"),
                            path};
        if (loops > 0)
            args << QStringLiteral("-loops") << QString::number(loops);
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("xclip"), args);
        EXPECT_TRUE(process->waitForStarted(5000));
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // Reads the clipboard as another application would. Our own clipboard is served by Qt on
    // this thread, so the event loop must keep running meanwhile.
    static QByteArray pasteWithXclip(const QByteArray &target)
    {
        QProcess process;
        process.start(QStringLiteral("xclip"),
                      {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                       QStringLiteral("-o"), QStringLiteral("-t"), QString::fromLatin1(target)});
        QByteArray out;
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [&] { out += process.readAllStandardOutput(); });
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, WaitMs));
        return out + process.readAllStandardOutput();
    }

    // Writes until Qt owns the clipboard: on a loaded machine Qt may handle the loss of its
    // earlier ownership only after every retry of one write was refused.
    bool writeAndOwn(const PasteboardContent &content)
    {
        return QTest::qWaitFor(
            [&] {
                if (TestClipboardOwner::isQtWindow(TestClipboardOwner::currentOwner()))
                    return true;
                m_pasteboard->write(content);
                return false;
            },
            WaitMs);
    }

    bool waitForCount(qint64 count)
    {
        return QTest::qWaitFor([&] { return m_pasteboard->changeCount() >= count; }, WaitMs);
    }

    bool waitForString(const QString &text)
    {
        return QTest::qWaitFor(
            [&] { return m_pasteboard->content().stringForType(PasteboardType::String) == text; },
            WaitMs);
    }

    std::unique_ptr<X11Pasteboard> m_pasteboard;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QTemporaryDir m_dir;
};

TEST_F(X11PasteboardTest, XclipCopiesArriveUnderTheirTypes)
{
    const struct
    {
        QByteArray target;
        QByteArray bytes;
        QString type;
    } rows[] = {
        {"UTF8_STRING", "  héllo wörld \n", PasteboardType::String},
        {"text/plain", "plain", PasteboardType::String},
        {"image/png", "\x89PNG\r\n\x1a\n" + randomBytes(4096, 1), PasteboardType::PNG},
        // Without PNG, other image formats travel as the second image type, bytes unchanged.
        {"image/jpeg", "\xff\xd8\xff" + randomBytes(1024, 2), PasteboardType::TIFF},
        {"image/bmp", "BM" + randomBytes(512, 3), PasteboardType::TIFF},
        {"text/html", "<b>bold</b>", PasteboardType::HTML},
        {"text/rtf", "{\\rtf1 x}", PasteboardType::RTF},
    };
    qint64 count = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.target.constData());
        copyWithXclip(row.target, row.bytes);
        ASSERT_TRUE(waitForCount(++count));
        const PasteboardContent content = m_pasteboard->content();
        EXPECT_EQ(content.types, QStringList{row.type});
        EXPECT_EQ(content.dataForType(row.type), row.bytes);
    }
    EXPECT_EQ(m_pasteboard->changeCount(), count);
}

TEST_F(X11PasteboardTest, UriListGivesLocalFilesAndFirstLink)
{
    copyWithXclip("text/uri-list", "# copied\r\n"
                                   "file:///tmp/a%20b.txt\r\n"
                                   "https://example.com/page?q=1\r\n"
                                   "file://localhost/tmp/c.txt\r\n"
                                   "https://example.org/\r\n");
    ASSERT_TRUE(waitForCount(1));
    const PasteboardContent content = m_pasteboard->content();
    EXPECT_EQ(content.types, (QStringList{PasteboardType::FileURL, PasteboardType::URL}));
    EXPECT_EQ(content.fileURLs, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")),
                                             QUrl::fromLocalFile(QStringLiteral("/tmp/c.txt"))}));
    EXPECT_EQ(content.stringForType(PasteboardType::URL),
              QStringLiteral("https://example.com/page?q=1"));
}

TEST_F(X11PasteboardTest, SeveralTargetsKeepTheOwnersOrderAndMarkers)
{
    const struct
    {
        TestClipboardOwner::Targets targets;
        QStringList types;
    } rows[] = {
        {{{"text/html", "<i>x</i>"},
          {"UTF8_STRING", "x"},
          {"text/plain", "x"},
          {"org.nspasteboard.TransientType", ""},
          {"com.varnhollow.stashwell.clipboard-item-id", "ID-1"},
          {"image/png", "\x89PNG"}},
         {PasteboardType::HTML, PasteboardType::String, PasteboardType::Transient,
          PasteboardType::ClipboardItemId, PasteboardType::PNG}},
        {{{"x-kde-passwordManagerHint", "secret"}, {"UTF8_STRING", "hunter2"}},
         {PasteboardType::Concealed, PasteboardType::String}},
        {{{"UTF8_STRING", "not a password"}, {"x-kde-passwordManagerHint", "accepted"}},
         {PasteboardType::String}},
        {{{"org.nspasteboard.ConcealedType", ""}, {"text/plain;charset=utf-8", "pw"}},
         {PasteboardType::Concealed, PasteboardType::String}},
        {{{"x-special/gnome-copied-files", "cut\nfile:///tmp/g.txt"},
          {"UTF8_STRING", "/tmp/g.txt"}},
         {PasteboardType::FileURL, PasteboardType::String}},
    };
    qint64 count = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.targets.first().first.constData());
        TestClipboardOwner owner(row.targets);
        ASSERT_TRUE(owner.owns());
        ASSERT_TRUE(waitForCount(++count));
        EXPECT_EQ(m_pasteboard->content().types, row.types);
    }
    EXPECT_EQ(m_pasteboard->content().fileURLs,
              QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/g.txt"))});
}

TEST_F(X11PasteboardTest, HungOwnerBlocksNeitherTheMainThreadNorTheNextCopy)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);

    {
        // An owner that never answers ends as an empty snapshot once its time is up.
        TestClipboardOwner hung({{"UTF8_STRING", "never"}}, TestClipboardOwner::Mode::Hang);
        ASSERT_TRUE(hung.owns());
        ASSERT_TRUE(waitForCount(1));
        EXPECT_TRUE(m_pasteboard->content().isEmpty());
        EXPECT_GT(ticks, 10) << "the event loop stalled while the owner hung";

        // A copy made while the hung owner is being read is not held up by it.
        TestClipboardOwner hungAgain({{"UTF8_STRING", "never"}}, TestClipboardOwner::Mode::Hang);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hungAgain.requestCount() > 0; }, WaitMs));
        copyWithXclip("UTF8_STRING", "after the hang");
        ASSERT_TRUE(waitForString(QStringLiteral("after the hang")));
    }
    EXPECT_EQ(m_pasteboard->content().types, QStringList{PasteboardType::String});
}

TEST_F(X11PasteboardTest, OwnerThatExitsRightAfterCopyingIsCaptured)
{
    QProcess *xclip = copyWithXclip("UTF8_STRING", "short-lived", 1);
    ASSERT_TRUE(waitForString(QStringLiteral("short-lived")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return xclip->state() == QProcess::NotRunning; }, WaitMs));
    // The owner leaving empties the X clipboard but copies nothing: the count stays.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return TestClipboardOwner::currentOwner() == XCB_NONE; }, WaitMs));
    copyWithXclip("UTF8_STRING", "next");
    ASSERT_TRUE(waitForString(QStringLiteral("next")));
    EXPECT_EQ(m_pasteboard->changeCount(), 2);
}

TEST_F(X11PasteboardTest, OwnWriteCountsOnceAndOthersCanPasteIt)
{
    copyWithXclip("UTF8_STRING", "before");
    ASSERT_TRUE(waitForString(QStringLiteral("before")));
    const qint64 before = m_pasteboard->changeCount();
    QSignalSpy changed(m_pasteboard.get(), &Pasteboard::changed);

    PasteboardContent written;
    written.setData(PasteboardType::RTF, "{\\rtf1 mine}");
    written.setString(PasteboardType::String, QStringLiteral("mine ✓"));
    written.setData(PasteboardType::Concealed, {});
    m_pasteboard->write(written);
    EXPECT_EQ(m_pasteboard->changeCount(), before + 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m_pasteboard->content().types, written.types);

    EXPECT_EQ(pasteWithXclip("UTF8_STRING"), QByteArray("mine ✓"));
    EXPECT_EQ(pasteWithXclip("text/rtf"), QByteArray("{\\rtf1 mine}"));
    EXPECT_EQ(pasteWithXclip("x-kde-passwordManagerHint"), QByteArray("secret"));

    // The next copy by someone else is one more change: the echo of ours was not counted.
    copyWithXclip("UTF8_STRING", "theirs");
    ASSERT_TRUE(waitForString(QStringLiteral("theirs")));
    EXPECT_EQ(m_pasteboard->changeCount(), before + 2);
}

TEST_F(X11PasteboardTest, WriteRightAfterAnotherCopyStillTakesTheClipboard)
{
    // Qt asks for the selection with the time of the last event it handled. Let the server's
    // clock move past it, then handle no event between the other's copy and our write: Qt's time
    // is older than the other's and the server refuses at first.
    const xcb_timestamp_t settled = TestClipboardOwner::serverTime();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return TestClipboardOwner::serverTime() > settled; }, WaitMs));
    auto other =
        std::make_unique<TestClipboardOwner>(TestClipboardOwner::Targets{{"UTF8_STRING", "other"}});
    ASSERT_TRUE(other->owns());
    PasteboardContent mine;
    mine.setString(PasteboardType::String, QStringLiteral("mine"));
    m_pasteboard->write(mine);
    EXPECT_EQ(m_pasteboard->changeCount(), 1);

    ASSERT_TRUE(QTest::qWaitFor(
        [] { return TestClipboardOwner::isQtWindow(TestClipboardOwner::currentOwner()); }, WaitMs));
    EXPECT_EQ(pasteWithXclip("UTF8_STRING"), QByteArray("mine"));
    // The other copy, older than ours, is never published: the next copy is the second change.
    copyWithXclip("UTF8_STRING", "later");
    ASSERT_TRUE(waitForString(QStringLiteral("later")));
    EXPECT_EQ(m_pasteboard->changeCount(), 2);
}

TEST_F(X11PasteboardTest, WrittenFilesImagesAndLinksUseTheirMimeTypes)
{
    const QByteArray png = "\x89PNG\r\n\x1a\n" + randomBytes(300000, 4);
    PasteboardContent image;
    image.setData(PasteboardType::PNG, png);
    m_pasteboard->write(image);
    // After other tests Qt's event time can be older than the last owner's: the write lands on
    // its retry.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return TestClipboardOwner::isQtWindow(TestClipboardOwner::currentOwner()); }, WaitMs));
    EXPECT_EQ(pasteWithXclip("image/png"), png);

    PasteboardContent files;
    files.setFileURLs({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")),
                       QUrl::fromLocalFile(QStringLiteral("/tmp/c.txt"))});
    m_pasteboard->write(files);
    EXPECT_EQ(pasteWithXclip("text/uri-list"),
              QByteArray("file:///tmp/a%20b.txt\r\nfile:///tmp/c.txt\r\n"));
    EXPECT_EQ(pasteWithXclip("x-special/gnome-copied-files"),
              QByteArray("copy\nfile:///tmp/a%20b.txt\nfile:///tmp/c.txt"));

    PasteboardContent link;
    link.setString(PasteboardType::URL, QStringLiteral("https://example.com/x"));
    m_pasteboard->write(link);
    EXPECT_EQ(pasteWithXclip("text/uri-list"), QByteArray("https://example.com/x\r\n"));
    EXPECT_EQ(pasteWithXclip("UTF8_STRING"), QByteArray("https://example.com/x"));
    EXPECT_EQ(m_pasteboard->changeCount(), 3);
}

TEST_F(X11PasteboardTest, LargePngArrivesIntactThroughIncr)
{
    const QByteArray png = "\x89PNG\r\n\x1a\n" + randomBytes(8 * 1024 * 1024, 5);
    copyWithXclip("image/png", png);
    ASSERT_TRUE(waitForCount(1));
    const auto bytes = m_pasteboard->content().dataForType(PasteboardType::PNG);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), png.size());
    EXPECT_TRUE(*bytes == png);
}

// Over the caps (16 MiB of text, 64 MiB of image) a copy is left out, and the log says so.
TEST_F(X11PasteboardTest, CopiesOverTheCapAreLeftOutAndLogged)
{
    QStringList log;
    QMutex logMutex;
    setLogSink([&](const QString &line) {
        QMutexLocker lock(&logMutex);
        log.append(line);
    });
    const struct
    {
        QByteArray target;
        qsizetype size;
        QString type;
        qsizetype limit;
    } rows[] = {
        {"UTF8_STRING", 16 * 1024 * 1024 + 1, PasteboardType::String, 16 * 1024 * 1024},
        {"image/png", 64 * 1024 * 1024 + 1, PasteboardType::PNG, 64 * 1024 * 1024},
    };
    qint64 count = 0;
    for (const auto &row : rows) {
        QByteArray bytes(row.size, 'x');
        bytes.replace(0, 4, "\x89PNG");
        copyWithXclip(row.target, bytes);
        ASSERT_TRUE(waitForCount(++count)) << row.target.constData();
        EXPECT_FALSE(m_pasteboard->content().hasType(row.type)) << row.target.constData();
        QMutexLocker lock(&logMutex);
        ASSERT_EQ(log.size(), count);
        const QString prefix = QStringLiteral("[X11ClipboardWatcher] Left out %1 of a copy: ")
                                   .arg(QString::fromLatin1(row.target));
        const QString suffix =
            QStringLiteral(" bytes or more, over the %1-byte limit").arg(row.limit);
        EXPECT_TRUE(log.last().startsWith(prefix) && log.last().endsWith(suffix))
            << log.last().toStdString();
        const qint64 size =
            log.last().mid(prefix.size()).section(QLatin1Char(' '), 0, 0).toLongLong();
        EXPECT_GT(size, row.limit);
    }
    setLogSink(nullptr);
}

TEST_F(X11PasteboardTest, ClipboardAtStartIsReadOnce)
{
    m_pasteboard.reset();
    copyWithXclip("UTF8_STRING", "already there");
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const xcb_window_t owner = TestClipboardOwner::currentOwner();
            return owner != XCB_NONE && !TestClipboardOwner::isQtWindow(owner);
        },
        WaitMs));
    m_pasteboard = std::make_unique<X11Pasteboard>();
    ASSERT_TRUE(waitForString(QStringLiteral("already there")));
    EXPECT_EQ(m_pasteboard->changeCount(), 1);
}

// Another program on a connection of its own, asking for our clipboard with the time it chooses,
// as a toolkit stamps a paste with its key's time.
class Requestor
{
public:
    Requestor()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(m_connection);
    }
    ~Requestor() { xcb_disconnect(m_connection); }
    Requestor(const Requestor &) = delete;
    Requestor &operator=(const Requestor &) = delete;

    // What the server names this program's requests by.
    quint32 client() const { return xcb_get_setup(m_connection)->resource_id_base; }

    // The bytes of the target (empty when refused); our side answers on the main thread, so the
    // event loop runs meanwhile.
    QByteArray read(const QByteArray &target, xcb_timestamp_t time)
    {
        const xcb_atom_t property = ask(target, time, "STASHWELL_TEST_PASTE");
        if (property == XCB_NONE)
            return {};
        return take(property, false).second;
    }

    // Asks for the target into the property and waits for the answer: the property it names
    // (XCB_NONE when refused).
    xcb_atom_t ask(const QByteArray &target, xcb_timestamp_t time, const QByteArray &into)
    {
        const xcb_atom_t property = atom(into);
        xcb_convert_selection(m_connection, m_window, atom("CLIPBOARD"), atom(target), property,
                              time);
        xcb_flush(m_connection);
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> notify(nullptr, &std::free);
        const auto answered = [&] {
            while (auto *event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                    notify.reset(event);
                    return true;
                }
                std::free(event);
            }
            return false;
        };
        EXPECT_TRUE(QTest::qWaitFor(answered, WaitMs)) << "no answer for " << target.constData();
        return notify ? reinterpret_cast<xcb_selection_notify_event_t *>(notify.get())->property
                      : xcb_atom_t(XCB_NONE);
    }

    // The property's type and bytes (XCB_NONE: there is none), deleted after reading unless
    // `keep`: a deletion asks an INCR sender for its next chunk.
    std::pair<xcb_atom_t, QByteArray> take(xcb_atom_t property, bool keep)
    {
        auto *reply =
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, keep ? 0 : 1, m_window, property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
                                   nullptr);
        std::pair<xcb_atom_t, QByteArray> value{XCB_NONE, {}};
        if (reply) {
            value = {reply->type,
                     QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                                xcb_get_property_value_length(reply))};
        }
        std::free(reply);
        return value;
    }

    // Reads an INCR transfer to its end, the announcement already taken: the bytes, or nullopt
    // when a chunk does not come.
    std::optional<QByteArray> takeChunks(xcb_atom_t property)
    {
        QByteArray bytes;
        for (;;) {
            std::pair<xcb_atom_t, QByteArray> chunk;
            if (!QTest::qWaitFor(
                    [&] {
                        chunk = take(property, false);
                        return chunk.first != XCB_NONE;
                    },
                    WaitMs))
                return std::nullopt;
            if (chunk.second.isEmpty())
                return bytes;
            bytes += chunk.second;
        }
    }

    // The events any client selected on our window.
    uint32_t eventsSelectedByAnyone()
    {
        auto *reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, m_window), nullptr);
        const uint32_t mask = reply ? reply->all_event_masks : 0;
        std::free(reply);
        return mask;
    }

    xcb_atom_t atom(const QByteArray &name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
};

// The paste stack gives each paste its own item: the server chooses by the requesting program
// and the request's time; everyone else gets the clipboard's content, TIMESTAMP included.
TEST_F(X11PasteboardTest, ARequestServerChoosesWhatEachRequestGets)
{
    PasteboardContent onClipboard;
    onClipboard.setString(PasteboardType::String, QStringLiteral("on the clipboard"));
    m_pasteboard->write(onClipboard);
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return TestClipboardOwner::isQtWindow(TestClipboardOwner::currentOwner()); }, WaitMs));
    Requestor target;
    Requestor other;
    // Times after we took the clipboard: Qt refuses a request stamped before that.
    const xcb_timestamp_t now = TestClipboardOwner::serverTime();
    QList<ClipboardRequest> asked;
    m_pasteboard->setRequestServer(
        m_pasteboard.get(),
        [&](const ClipboardRequest &request) -> std::optional<PasteboardContent> {
            asked.append(request);
            if (request.client != target.client() || request.time == 0 ||
                !isAtOrAfter(request.time, now))
                return std::nullopt;
            PasteboardContent served;
            served.setString(PasteboardType::String,
                             QStringLiteral("item for the paste at +%1").arg(request.time - now));
            served.setData(PasteboardType::HTML, "<b>item</b>");
            return served;
        });
    const struct
    {
        Requestor *reader;
        QByteArray target;
        xcb_timestamp_t time;
        QByteArray expected;
    } rows[] = {
        {&target, "UTF8_STRING", now + 1000, "item for the paste at +1000"},
        {&target, "STRING", now + 2000, "item for the paste at +2000"},
        {&target, "text/plain;charset=utf-8", now + 3000, "item for the paste at +3000"},
        {&target, "text/html", now + 3000, "<b>item</b>"},
        // A format this paste's item does not have is refused, not taken from another item.
        {&target, "image/png", now + 3000, ""},
        {&target, "UTF8_STRING", XCB_CURRENT_TIME, "on the clipboard"},
        {&other, "UTF8_STRING", now + 1000, "on the clipboard"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.target.constData());
        SCOPED_TRACE(row.time);
        asked.clear();
        EXPECT_EQ(row.reader->read(row.target, row.time), row.expected);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.first().client, row.reader->client());
        EXPECT_EQ(asked.first().time, row.time);
    }
    // The served item's own list of targets; the time we took the clipboard stays Qt's answer.
    const QByteArray targets = target.read("TARGETS", now + 1000);
    QList<xcb_atom_t> atoms(targets.size() / 4);
    std::memcpy(atoms.data(), targets.constData(), size_t(atoms.size()) * 4);
    EXPECT_TRUE(atoms.contains(target.atom("text/html")));
    EXPECT_TRUE(atoms.contains(target.atom("UTF8_STRING")));
    EXPECT_EQ(target.read("TIMESTAMP", now + 1000).size(), 4);
    m_pasteboard->setRequestServer(m_pasteboard.get(), {});
    EXPECT_EQ(target.read("UTF8_STRING", now + 1000), "on the clipboard");
}

// Content too large for one property goes piece by piece from us, never from the clipboard: two
// programs pasting at once each get their own item whole, while the clipboard holds something
// else (the user's earlier copy, which a paste must never get).
TEST_F(X11PasteboardTest, LargeServedContentGoesPieceByPieceToEachRequest)
{
    PasteboardContent onClipboard;
    onClipboard.setString(PasteboardType::String, QStringLiteral("the user's own copy"));
    ASSERT_TRUE(writeAndOwn(onClipboard));
    // Over what one request carries even with big requests (16 MiB); not a multiple of a chunk.
    const QList<QByteArray> items = {QByteArray(17 * 1024 * 1024 + 3, 'a'),
                                     QByteArray(18 * 1024 * 1024 + 1, 'b')};
    QHash<quint32, qsizetype> itemOf;
    m_pasteboard->setRequestServer(m_pasteboard.get(), [&](const ClipboardRequest &request) {
        const qsizetype index = itemOf.value(request.client, itemOf.size());
        itemOf.insert(request.client, index);
        PasteboardContent served;
        served.setData(PasteboardType::String, items.value(index));
        return std::optional<PasteboardContent>(served);
    });
    QSignalSpy handedOut(m_pasteboard.get(), &Pasteboard::servedContentHandedOut);

    // Each reader writes into a file: through a pipe, its 17 MB would reach the test in small
    // reads, one per turn of the waiting loop, slower than the transfer itself.
    QProcess readers[2];
    for (int i = 0; i < 2; ++i) {
        readers[i].setStandardOutputFile(m_dir.filePath(QStringLiteral("pasted%1").arg(i)));
        readers[i].start(QStringLiteral("xclip"),
                         {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                          QStringLiteral("-o"), QStringLiteral("-t"),
                          QStringLiteral("UTF8_STRING")});
    }
    // 35 MB through the X server and out again: in the sanitizer build on a loaded machine this
    // takes longer than one wait.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return readers[0].state() == QProcess::NotRunning &&
                   readers[1].state() == QProcess::NotRunning;
        },
        4 * WaitMs));
    QByteArray pasted[2];
    for (int i = 0; i < 2; ++i) {
        QFile file(m_dir.filePath(QStringLiteral("pasted%1").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        pasted[i] = file.readAll();
    }
    ASSERT_EQ(itemOf.size(), 2);
    // Each reader got an item of its own, whole.
    const bool inOrder = pasted[0] == items[0] && pasted[1] == items[1];
    const bool swapped = pasted[0] == items[1] && pasted[1] == items[0];
    EXPECT_TRUE(inOrder || swapped)
        << pasted[0].left(20).constData() << " (" << pasted[0].size() << " bytes), "
        << pasted[1].left(20).constData() << " (" << pasted[1].size() << " bytes)";
    EXPECT_EQ(handedOut.count(), 2);
}

// Two transfers into one window: the one that is read goes on to its end; the one whose
// requestor stops taking chunks is given up once the wait runs out (virtual time), and the
// window is no longer watched by us.
TEST_F(X11PasteboardTest, AStalledLargeTransferIsGivenUpAndTheOtherEnds)
{
    ManualScheduler scheduler;
    m_pasteboard = std::make_unique<X11Pasteboard>(scheduler);
    PasteboardContent onClipboard;
    onClipboard.setString(PasteboardType::String, QStringLiteral("the user's own copy"));
    ASSERT_TRUE(writeAndOwn(onClipboard));
    const QByteArray item = randomBytes(13 * 1024 * 1024, 7).toBase64(); // 17.3 MB
    m_pasteboard->setRequestServer(m_pasteboard.get(), [&](const ClipboardRequest &) {
        PasteboardContent served;
        served.setData(PasteboardType::String, item);
        return std::optional<PasteboardContent>(served);
    });

    Requestor reader;
    const xcb_atom_t incr = reader.atom("INCR");
    const xcb_atom_t read = reader.ask("UTF8_STRING", XCB_CURRENT_TIME, "STASHWELL_TEST_READ");
    const xcb_atom_t stalled =
        reader.ask("UTF8_STRING", XCB_CURRENT_TIME, "STASHWELL_TEST_STALLED");
    ASSERT_NE(read, xcb_atom_t(XCB_NONE));
    ASSERT_NE(stalled, xcb_atom_t(XCB_NONE));
    const auto announced = reader.take(read, false);
    EXPECT_EQ(announced.first, incr);
    ASSERT_EQ(announced.second.size(), 4);
    quint32 lowerBound = 0;
    std::memcpy(&lowerBound, announced.second.constData(), 4);
    EXPECT_EQ(lowerBound, quint32(item.size()));
    // The stalled one takes its first chunk, then no more.
    EXPECT_EQ(reader.take(stalled, false).first, incr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reader.take(stalled, true).first != XCB_NONE; }, WaitMs));

    const std::optional<QByteArray> bytes = reader.takeChunks(read);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(*bytes == item) << bytes->size() << " bytes of " << item.size();
    EXPECT_TRUE(reader.eventsSelectedByAnyone() & XCB_EVENT_MASK_PROPERTY_CHANGE);

    scheduler.advance(X11IncrSender::DefaultStallTimeout);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !(reader.eventsSelectedByAnyone() & XCB_EVENT_MASK_PROPERTY_CHANGE); },
        WaitMs));
    // Nothing more comes for it.
    reader.take(stalled, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(reader.take(stalled, true).first, xcb_atom_t(XCB_NONE));
}

// A paste too large for one property is read when its last piece is taken (or the transfer is
// given up), not when the first goes out: until then the program is still reading, and whoever
// waits for its read (held keys, the earlier clipboard, the next stack item) must wait on. What
// the clipboard holds meanwhile (the earlier copy back) never changes what the transfer sends.
TEST_F(X11PasteboardTest, AnIncrPasteIsReadOnceItsLastPieceIsTaken)
{
    ManualScheduler scheduler;
    m_pasteboard = std::make_unique<X11Pasteboard>(scheduler);
    X11GlobalEventMonitor monitor;
    const GlobalEventMonitor::Watch watch = monitor.watch();
    bool heard = false;
    QObject::connect(&monitor, &GlobalEventMonitor::keyDown, &monitor,
                     [&heard](const GlobalKeyEvent &) { heard = true; });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            test::xdotool({QStringLiteral("key"), QStringLiteral("shift")});
            return heard;
        },
        WaitMs));
    int reads = 0;
    QObject::connect(&monitor, &GlobalEventMonitor::clipboardRead, &monitor,
                     [&reads](const ClipboardRequest &) { ++reads; });

    const QByteArray large = randomBytes(13 * 1024 * 1024, 11).toBase64(); // 17.3 MB
    PasteboardContent paste;
    paste.setData(PasteboardType::String, large);
    PasteboardContent earlier;
    earlier.setString(PasteboardType::String, QStringLiteral("the user's own copy"));
    const struct
    {
        const char *name;
        // The paste is served to its request (a stack item, a snippet), else the clipboard's own.
        bool served;
        // The reader stops after the first piece.
        bool stalls;
    } rows[] = {
        {"served", true, false},
        {"the clipboard's own", false, false},
        {"served, the reader stalls", true, true},
        {"the clipboard's own, the reader stalls", false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        reads = 0;
        m_pasteboard->write(row.served ? earlier : paste);
        ASSERT_TRUE(writeAndOwn(row.served ? earlier : paste));
        if (row.served) {
            m_pasteboard->setRequestServer(m_pasteboard.get(), [&](const ClipboardRequest &) {
                return std::optional<PasteboardContent>(paste);
            });
        }
        Requestor reader;
        const xcb_atom_t property =
            reader.ask("UTF8_STRING", XCB_CURRENT_TIME, "STASHWELL_TEST_LARGE");
        ASSERT_NE(property, xcb_atom_t(XCB_NONE));
        EXPECT_EQ(reader.take(property, false).first, reader.atom("INCR"));
        QByteArray bytes;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto chunk = reader.take(property, false);
                bytes += chunk.second;
                return chunk.first != XCB_NONE;
            },
            WaitMs));
        // The earlier copy comes back while the program still reads.
        m_pasteboard->setRequestServer(m_pasteboard.get(), {});
        m_pasteboard->write(earlier);
        // Two pieces deleted: time for their reports to arrive, had they counted.
        QTest::qWait(300);
        EXPECT_EQ(reads, 0);
        if (row.stalls) {
            scheduler.advance(X11IncrSender::DefaultStallTimeout);
            EXPECT_TRUE(QTest::qWaitFor([&] { return reads == 1; }, WaitMs));
            continue;
        }
        const std::optional<QByteArray> rest = reader.takeChunks(property);
        ASSERT_TRUE(rest.has_value());
        bytes += *rest;
        EXPECT_TRUE(bytes == large) << bytes.size() << " bytes of " << large.size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return reads == 1; }, WaitMs));
        QTest::qWait(100);
        EXPECT_EQ(reads, 1);
    }
}

} // namespace
} // namespace sw
