// The clipboard monitor over the real X11 backend: copies by another client, made faster than
// the poll, all become items in order; our own write-back does not.
#include "WaitTimes.h"
#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/memory/MemoryWorkspace.h"
#include "platform/qt/QtScheduler.h"
#include "platform/x11/X11Pasteboard.h"
#include "x11/TestClipboardOwner.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sw {
namespace {

using test::WaitMs;

class ClipboardMonitorX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::TestClipboardOwner::emptyClipboard());
        ASSERT_TRUE(m_pasteboard.isWatching());
        m_manager = std::make_unique<ClipboardManager>(ClipboardServices{
            m_settings, m_pasteboard, m_workspace, m_scheduler, m_clock, m_images, m_rtf,
            m_linkImages, m_links, m_dir.filePath(QStringLiteral("history.json"))});
    }

    void TearDown() override
    {
        m_manager.reset();
        for (auto &process : m_owners) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // xclip in the foreground: it owns the clipboard until the next copy takes it.
    void copyWithXclip(const QString &text)
    {
        auto process = std::make_unique<QProcess>();
        process->start(
            QStringLiteral("xclip"),
            {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        ASSERT_TRUE(process->waitForStarted(5000));
        process->write(text.toUtf8());
        process->closeWriteChannel();
        m_owners.push_back(std::move(process));
    }

    QStringList contents() const
    {
        QStringList out;
        for (const ClipboardItem &item : m_manager->history())
            out.append(item.content.whole().text());
        return out;
    }

    QTemporaryDir m_dir;
    QtScheduler m_scheduler;
    SystemClock m_clock;
    UserDefaults m_defaults{m_dir.filePath(QStringLiteral("defaults.json"))};
    SettingsManager m_settings{m_defaults, nullptr, nullptr};
    X11Pasteboard m_pasteboard;
    MemoryWorkspace m_workspace;
    ImageStore m_images{m_dir.path()};
    RTFStore m_rtf{m_dir.path()};
    LinkImageStore m_linkImages{m_dir.path()};
    SilentLinkMetadataService m_links;
    std::unique_ptr<ClipboardManager> m_manager;
    std::vector<std::unique_ptr<QProcess>> m_owners;
};

TEST_F(ClipboardMonitorX11Test, TwentyCopiesATenthOfASecondApartAllBecomeItemsInOrder)
{
    QStringList expected;
    for (int i = 1; i <= 20; ++i) {
        const QString text = QStringLiteral("quick copy %1").arg(i);
        expected.prepend(text);
        const qint64 before = m_pasteboard.changeCount();
        copyWithXclip(text);
        // A busy machine can start xclip late; each copy must own the clipboard and be read
        // before the next one replaces it, or it was never there to be captured.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pasteboard.changeCount() > before; }, WaitMs));
        QTest::qWait(100);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_manager->history().size() >= 20; }, WaitMs));
    QTest::qWait(600); // a poll more: nothing late or doubled arrives
    EXPECT_EQ(contents().join(u'|'), expected.join(u'|'));
}

TEST_F(ClipboardMonitorX11Test, WriteBackIsNotCapturedAgain)
{
    copyWithXclip(QStringLiteral("from another client"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_manager->history().size() == 1; }, WaitMs));
    const ClipboardItem item = m_manager->history().first();
    const quint64 version = m_manager->historyVersion();

    ClipboardItem own;
    own.content = QStringLiteral("written back by us");
    ASSERT_TRUE(m_manager->copyToPasteboard(own, false));
    QTest::qWait(1200); // the publish reaction and two polls
    EXPECT_EQ(contents().join(u'|'), item.content);
    EXPECT_EQ(m_manager->historyVersion(), version);

    copyWithXclip(QStringLiteral("next"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_manager->history().size() == 2; }, WaitMs));
    EXPECT_EQ(contents().join(u'|'), QStringLiteral("next|") + item.content.whole().text());
}

} // namespace
} // namespace sw
