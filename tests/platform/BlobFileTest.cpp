/*
 * Checks that BlobFile reads regular files within a size cap and turns down everything else
 * without hanging. The fixture makes ordinary files, large sparse files and named pipes in a
 * temporary folder, and the tests pass their paths to the whole-file, prefix and open functions.
 * Both the status and the reported size are compared, since a refused file may still have a known
 * size.
 */
#include "platform/BlobFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sw {
namespace {

using Status = BlobFile::Status;

class BlobFileTest : public ::testing::Test
{
protected:
    // The QFile is closed when it goes out of scope, which flushes its buffer, so the bytes are on
    // file by the time the caller uses the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // A file that claims a size without taking the disk space.
    QString sparse(const QString &name, qint64 size)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        return f.fileName();
    }

    QString fifo(const QString &name)
    {
        const QString path = dir.filePath(name);
        // mkfifo() wants the path in the file system's encoding, hence encodeName(). No process
        // opens the other end.
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }

    QTemporaryDir dir;
};

// A pipe would block an ordinary open until someone writes; every road here returns at once.
TEST_F(BlobFileTest, OnlyRegularFilesUpToTheCapAreRead)
{
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    // The cap is inclusive: 5 bytes under a cap of 5 are read, 6 are refused. A file that is too
    // large returns no bytes but does give its real size, while a missing path, a folder or a pipe
    // gives -1. An empty file is a success with no bytes.
    const struct
    {
        QString path;
        qint64 cap;
        Status status;
        QByteArray bytes;
        qint64 size;
    } rows[] = {
        {write(QStringLiteral("five"), "12345"), 5, Status::Ok, "12345", 5},
        {write(QStringLiteral("empty"), {}), 5, Status::Ok, {}, 0},
        {write(QStringLiteral("six"), "123456"), 5, Status::TooLarge, {}, 6},
        {sparse(QStringLiteral("huge"), qint64(1) << 30),
         BlobFile::MaxBytes,
         Status::TooLarge,
         {},
         qint64(1) << 30},
        {dir.filePath(QStringLiteral("missing")), 5, Status::Missing, {}, -1},
        {dir.filePath(QStringLiteral("folder")), 5, Status::NotRegularFile, {}, -1},
        {fifo(QStringLiteral("pipe")), 5, Status::NotRegularFile, {}, -1},
    };
    for (const auto &row : rows) {
        const BlobFile::ReadResult result = BlobFile::read(row.path, row.cap);
        const std::string name = row.path.toStdString();
        EXPECT_EQ(result.status, row.status) << name;
        EXPECT_EQ(result.bytes, row.bytes) << name;
        EXPECT_EQ(result.size, row.size) << name;
        EXPECT_EQ(BlobFile::readAll(row.path, row.cap).has_value(), row.status == Status::Ok)
            << name;
        // openRegular() takes no cap, so it also opens the files that read() turns down as too
        // large.
        EXPECT_EQ(BlobFile::openRegular(row.path) != nullptr,
                  row.status == Status::Ok || row.status == Status::TooLarge)
            << name;
    }
    EXPECT_EQ(BlobFile::read(dir.filePath(QStringLiteral("pipe"))).reason(),
              QStringLiteral("not a regular file"));
    EXPECT_EQ(BlobFile::read(dir.filePath(QStringLiteral("six")), 5).reason(5),
              QStringLiteral("larger than 5 bytes"));
}

// The length is an upper limit: asking for 12 bytes of a 5-byte file gives all 5. An empty file
// yields no value here, unlike read(), which reports it as Ok, so callers need not handle an empty
// prefix separately.
TEST_F(BlobFileTest, PrefixOfRegularFilesOnly)
{
    const QString five = write(QStringLiteral("five"), "12345");
    EXPECT_EQ(BlobFile::readPrefix(five, 12), QByteArray("12345"));
    EXPECT_EQ(BlobFile::readPrefix(five, 2), QByteArray("12"));
    EXPECT_FALSE(BlobFile::readPrefix(write(QStringLiteral("empty"), {}), 12).has_value());
    EXPECT_FALSE(BlobFile::readPrefix(dir.filePath(QStringLiteral("missing")), 12).has_value());
    EXPECT_FALSE(BlobFile::readPrefix(fifo(QStringLiteral("pipe")), 12).has_value());
}

TEST_F(BlobFileTest, OpenFileReadsOnlyWhatIsAsked)
{
    const QString huge = sparse(QStringLiteral("huge"), qint64(1) << 30);
    const auto file = BlobFile::openRegular(huge);
    ASSERT_NE(file, nullptr);
    // The unwritten part of a sparse file reads as zeros, so four zero bytes are expected. Just
    // these four are fetched, though the file reports a size of 1 GiB.
    EXPECT_EQ(file->read(4), QByteArray(4, '\0'));
    EXPECT_EQ(file->size(), qint64(1) << 30);
}

} // namespace
} // namespace sw
