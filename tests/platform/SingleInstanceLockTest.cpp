/*
 * Checks, on real folders below a temporary one, where the lock's runtime folder lies and when
 * tryLock() grants, refuses or rejects it. The path cases drive StoragePaths through the
 * environment and touch no folder of that name; the others hand a folder straight to
 * SingleInstanceLock. A granted lock also leaves its folder private to the user, and it lasts
 * until the object is destroyed.
 */
#include "platform/SingleInstanceLock.h"
#include "platform/StoragePaths.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace sw {
namespace {

using Result = SingleInstanceLock::Result;

TEST(SingleInstanceLockTest, RuntimeFolderIsPerUser)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    test::ScopedEnvironment env;
    env.set("TMPDIR", tmp.path().toUtf8());
    env.set("XDG_RUNTIME_DIR", QByteArray());
    // The fallback lies in a directory that users may share, so the uid is part of the name.
    EXPECT_EQ(StoragePaths::fromEnvironment().runtimeDir(),
              tmp.path() + QStringLiteral("/stashwell-%1").arg(::getuid()));
    env.set("XDG_RUNTIME_DIR", "relative/is/ignored");
    EXPECT_EQ(StoragePaths::fromEnvironment().runtimeDir(),
              tmp.path() + QStringLiteral("/stashwell-%1").arg(::getuid()));
    // An absolute path wins, and no uid is added: an XDG runtime directory already belongs to one
    // user.
    env.set("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(StoragePaths::fromEnvironment().runtimeDir(),
              QStringLiteral("/run/user/4242/stashwell"));
}

TEST(SingleInstanceLockTest, SecondLockIsRefusedUntilTheFirstIsGone)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("stashwell"));
    // Held by pointer so that it can be destroyed mid-test. Both locks live in this process, so
    // they must conflict between objects; POSIX record locks, owned per process, would not.
    auto first = std::make_unique<SingleInstanceLock>(folder);
    ASSERT_EQ(first->tryLock(), Result::Locked);
    // QFile's flags are hexadecimal digits, not octal: 0x0070 is the group and 0x0007 the others.
    EXPECT_EQ(QFile::permissions(folder) & 0x0077, QFile::Permissions());

    SingleInstanceLock second(folder);
    EXPECT_EQ(second.tryLock(), Result::HeldByAnotherInstance);
    first.reset();
    EXPECT_EQ(second.tryLock(), Result::Locked);
}

TEST(SingleInstanceLockTest, OurFolderIsMadePrivate)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("stashwell"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Set by chmod because the umask limits the mode mkpath() gives. tryLock() has to bring 0777
    // down to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    SingleInstanceLock lock(folder);
    ASSERT_EQ(lock.tryLock(), Result::Locked);
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Someone else's folder (or a link planted where ours would be) is never used.
TEST(SingleInstanceLockTest, FolderOfAnotherUserIsRefused)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QString foreign = tmp.filePath(QStringLiteral("foreign"));
    // Only root can give a folder away; any other user takes one that root already owns.
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(foreign));
        ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0777), 0);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    } else {
        foreign = QStringLiteral("/"); // root's
    }
    const QString link = tmp.filePath(QStringLiteral("link"));
    const QString ours = tmp.filePath(QStringLiteral("ours"));
    // The link leads to a folder that would be accepted by itself, so the refusal must come from
    // the link.
    ASSERT_TRUE(QDir().mkpath(ours));
    ASSERT_TRUE(QFile::link(ours, link));
    const QString file = tmp.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);

    for (const QString &folder : {foreign, link, file}) {
        SingleInstanceLock lock(folder);
        EXPECT_EQ(lock.tryLock(), Result::FolderNotOurs) << qPrintable(folder);
        // For the link this looks through to its target, which must stay untouched too.
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/instance.lock")))
            << qPrintable(folder);
    }
}

} // namespace
} // namespace sw
