/*
 * Checks the JSON-backed UserDefaults against files in a temporary folder: precedence, typed
 * reads, and what happens to a file that cannot be loaded. Values set by one instance are read by
 * a later one on the same path, so the file is the only link between them. A failed load moves the
 * file aside under a time-stamped name, logs one line and leaves an instance that works and can
 * save again. The log sink is global and is reset at the end of its test.
 */
#include "platform/UserDefaults.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sw {
namespace {

TEST(UserDefaults, StoredValuesWinOverRegisteredOnesAndSurviveReopening)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet; storing has to create it.
    const QString path = dir.filePath(QStringLiteral("sub/defaults.json"));
    {
        UserDefaults d(path);
        d.registerDefaults({{QStringLiteral("flag"), true}, {QStringLiteral("size"), 308.0}});
        EXPECT_TRUE(d.boolForKey(QStringLiteral("flag")));
        EXPECT_EQ(d.doubleForKey(QStringLiteral("size")), 308.0);
        EXPECT_FALSE(d.boolForKey(QStringLiteral("never set")));
        d.setValue(QStringLiteral("flag"), false);
        // 2^40 does not fit in 32 bits, so a narrowing on the way to the file or back would show.
        d.setValue(QStringLiteral("count"), qint64(1) << 40);
        // The length is given because the first byte is zero and would end a C string. The byte
        // 0xff is not valid UTF-8, so the data cannot be stored as plain text.
        d.setValue(QStringLiteral("bytes"), QByteArray("\x00\xff", 2));
        d.setValue(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    }
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
    UserDefaults d(path);
    EXPECT_FALSE(d.boolForKey(QStringLiteral("flag")));
    EXPECT_EQ(d.integerForKey(QStringLiteral("count")), qint64(1) << 40);
    EXPECT_EQ(d.dataForKey(QStringLiteral("bytes")), QByteArray("\x00\xff", 2));
    EXPECT_EQ(d.stringArrayForKey(QStringLiteral("list")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // A value of another type reads as absent, not as a joined or empty string.
    EXPECT_FALSE(d.stringForKey(QStringLiteral("list")).has_value());
    d.removePersistentDomain();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(d.contains(QStringLiteral("flag")));
}

TEST(UserDefaults, ConversionsAreLenientLikeThePlatformsDefaults)
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath(QStringLiteral("d.json")));
    // The two readings are independent: "YES" is true but counts as 0, and 2.9 is cut to 2, not
    // rounded to 3.
    const struct
    {
        QVariant value;
        bool asBool;
        qint64 asInteger;
    } rows[] = {
        {QStringLiteral("YES"), true, 0},   {QStringLiteral("12"), true, 12}, {2.9, true, 2},
        {QStringLiteral("junk"), false, 0}, {QVariantList{}, false, 0},
    };
    for (const auto &row : rows) {
        d.setValue(QStringLiteral("k"), row.value);
        EXPECT_EQ(d.boolForKey(QStringLiteral("k")), row.asBool)
            << row.value.toString().toStdString();
        EXPECT_EQ(d.integerForKey(QStringLiteral("k")), row.asInteger)
            << row.value.toString().toStdString();
    }
}

class FixedClock : public Clock
{
public:
    // Time stands still, so every failure gets the same stamp, 20240506-070809, and the names must
    // differ by a suffix.
    QDateTime now() const override { return time; }
    QDateTime time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
};

// Every unreadable file is logged and kept under its own name; nothing waits on a pipe.
TEST(UserDefaults, UnreadableFilesAreLoggedAndEachIsKeptAside)
{
    QTemporaryDir dir;
    QStringList log;
    setLogSink([&log](const QString &line) { log.append(line); });
    const QString path = dir.filePath(QStringLiteral("d.json"));
    // An ASSERT needs a function returning void, and on failure it leaves only this lambda, not
    // the test.
    const auto writeFile = [&path](const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    FixedClock clock;
    const QString stamp = clock.time.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString first = path + QStringLiteral(".corrupt-") + stamp;

    writeFile("{ not json");
    {
        UserDefaults d(path, &clock);
        EXPECT_TRUE(d.loadFailed());
        EXPECT_EQ(d.keptAsidePath(), first);
        EXPECT_FALSE(d.contains(QStringLiteral("k")));
        // The bad file has been moved away, so this starts a fresh one at the old path, which the
        // reopening below reads without a new log line.
        d.setValue(QStringLiteral("k"), true);
    }
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("[UserDefaults] Failed to load defaults: ")))
        << log.first().toStdString();
    EXPECT_TRUE(log.first().endsWith(QStringLiteral("; kept as d.json.corrupt-") + stamp));
    EXPECT_TRUE(UserDefaults(path, &clock).boolForKey(QStringLiteral("k")));

    // A second failure in the same second keeps the first copy.
    writeFile("[1, 2]");
    EXPECT_EQ(UserDefaults(path, &clock).keptAsidePath(), first + QStringLiteral("-2"));
    // Clears the path in case something is there, since mkfifo() fails on an existing name.
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(UserDefaults(path, &clock).keptAsidePath(), first + QStringLiteral("-3"));
    EXPECT_EQ(log.size(), 3);
    EXPECT_TRUE(log.last().contains(QStringLiteral("not a regular file")));

    const auto contentOf = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    };
    EXPECT_EQ(contentOf(first), QByteArray("{ not json"));
    EXPECT_EQ(contentOf(first + QStringLiteral("-2")), QByteArray("[1, 2]"));
    EXPECT_FALSE(UserDefaults(dir.filePath(QStringLiteral("absent.json"))).loadFailed());
    EXPECT_EQ(log.size(), 3) << "a missing file is no failure";
    // The sink refers to the local list and must be gone before the list is.
    setLogSink(nullptr);
}

} // namespace
} // namespace sw
