// The read lease: another program that opens the file for writing waits until we have been told
// and are done; no lease where one would not hold.
#include "platform/ReadLease.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace sw {
namespace {

class ReadLeaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ours");
        f.close();
        // The test folder may lie on an overlay; the writers here are local all the same.
        ReadLease::setAnyFileSystemForTesting(true);
    }
    void TearDown() override
    {
        ReadLease::setAnyFileSystemForTesting(false);
        ReadLease::setDisabledForTesting(false);
    }

    QByteArray contents() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Another program overwriting the file in place, as a shell redirection does.
    int overwriteByAnotherProgram() const
    {
        return QProcess::execute(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("printf theirs > \"$0\""), path});
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("history.json"));
};

TEST_F(ReadLeaseTest, AWriterWaitsUntilWeAreDone)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    QByteArray seen;
    std::atomic<int> calls{0};
    auto lease = ReadLease::take(fd, [&] {
        seen = contents();
        ++calls;
    });
    ASSERT_TRUE(lease);
    EXPECT_FALSE(lease->isBroken());
    ASSERT_EQ(overwriteByAnotherProgram(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, "ours") << "told before the writer went on";
    EXPECT_TRUE(lease->isBroken());
    EXPECT_EQ(contents(), "theirs");
    // Gone, the lease holds nobody back and tells nothing.
    ASSERT_EQ(overwriteByAnotherProgram(), 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(ReadLeaseTest, NoLeaseWhereItWouldNotHold)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    {
        // Open for writing elsewhere: that writer would never be seen.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        EXPECT_FALSE(ReadLease::take(fd, [] {}));
        ::close(writer);
    }
    ReadLease::setDisabledForTesting(true);
    EXPECT_FALSE(ReadLease::take(fd, [] {}));
    ReadLease::setDisabledForTesting(false);
    // A lease let go before anyone writes is never reported.
    std::atomic<int> calls{0};
    ReadLease::take(fd, [&] { ++calls; }).reset();
    ASSERT_EQ(overwriteByAnotherProgram(), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(contents(), "theirs");
}

} // namespace
} // namespace sw
