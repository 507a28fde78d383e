#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(UserDefaults, StoredValuesWinOverRegisteredOnesAndSurviveReopening)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/defaults.json"));
    {
        UserDefaults d(path);
        d.registerDefaults({{QStringLiteral("flag"), true}, {QStringLiteral("size"), 308.0}});
        EXPECT_TRUE(d.boolForKey(QStringLiteral("flag")));
        EXPECT_EQ(d.doubleForKey(QStringLiteral("size")), 308.0);
        EXPECT_FALSE(d.boolForKey(QStringLiteral("never set")));
        d.setValue(QStringLiteral("flag"), false);
        d.setValue(QStringLiteral("count"), qint64(1) << 40);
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
    EXPECT_FALSE(d.stringForKey(QStringLiteral("list")).has_value());
    d.removePersistentDomain();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(d.contains(QStringLiteral("flag")));
}

TEST(UserDefaults, ConversionsAreLenientLikeThePlatformsDefaults)
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath(QStringLiteral("d.json")));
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

TEST(UserDefaults, UnreadableFileIsKeptAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    UserDefaults d(path);
    d.setValue(QStringLiteral("k"), true);
    QFile aside(path + QStringLiteral(".corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
}

} // namespace
} // namespace sw
