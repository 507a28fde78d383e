#include "platform/XdgLoginItem.h"

#include "platform/DesktopEntry.h"
#include "support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sw {
namespace {

class XdgLoginItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_env.set("XDG_CONFIG_HOME", m_root.filePath(QStringLiteral("config")).toUtf8());
        m_env.set("XDG_CONFIG_DIRS", m_root.filePath(QStringLiteral("system")).toUtf8());
    }

    QString userEntry() const
    {
        return m_root.filePath(QStringLiteral("config/autostart/com.varnhollow.Stashwell.desktop"));
    }
    QString systemEntry() const
    {
        return m_root.filePath(QStringLiteral("system/autostart/com.varnhollow.Stashwell.desktop"));
    }
    static void write(const QString &path, const QByteArray &contents)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    static QString execLine(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("Exec="))
                return QString::fromUtf8(line.mid(5));
        }
        return {};
    }

    QTemporaryDir m_root;
    test::ScopedEnvironment m_env;
};

TEST_F(XdgLoginItemTest, EnableAndDisableRoundTrip)
{
    XdgLoginItem item;
    EXPECT_FALSE(item.isEnabled());

    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.isEnabled());
    const auto entry = DesktopEntry::load(userEntry(), {});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, QStringLiteral("Application"));
    EXPECT_EQ(entry->name, QStringLiteral("Stashwell"));
    EXPECT_EQ(entry->exec, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(item.setEnabled(true)); // again: still one entry

    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(QFileInfo::exists(userEntry()));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.setEnabled(false)); // nothing to remove is fine
}

TEST_F(XdgLoginItemTest, ReadsTheStateTheSessionWouldActOn)
{
    const struct
    {
        const char *label;
        QByteArray contents;
        bool enabled;
    } rows[] = {
        {"plain entry", "[Desktop Entry]\nType=Application\nExec=stashwell\n", true},
        {"hidden", "[Desktop Entry]\nExec=stashwell\nHidden=true\n", false},
        {"autostart switched off", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"autostart switched on", "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"not a desktop entry", "Exec=stashwell\n", false},
        {"empty file", "", false},
    };
    XdgLoginItem item;
    for (const auto &row : rows) {
        write(userEntry(), row.contents);
        EXPECT_EQ(item.isEnabled(), row.enabled) << row.label;
    }
    write(userEntry(), "[Desktop Entry]\nHidden=true\n");
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.isEnabled());
}

TEST_F(XdgLoginItemTest, SystemWideEntryIsMaskedToDisable)
{
    write(systemEntry(), "[Desktop Entry]\nType=Application\nExec=stashwell\n");
    XdgLoginItem item;
    EXPECT_TRUE(item.isEnabled());

    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(QFileInfo::exists(systemEntry()));

    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.isEnabled());
}

TEST_F(XdgLoginItemTest, ExecQuotesAwkwardPaths)
{
    const struct
    {
        const char *program;
        const char *exec; // as written in the file
    } rows[] = {
        {"/usr/bin/stashwell", "/usr/bin/stashwell"},
        {"/opt/My Apps/stashwell", "\"/opt/My Apps/stashwell\""},
        {"/opt/100%/stashwell", "/opt/100%%/stashwell"},
        {"/opt/a$b/stash`x`", "\"/opt/a\\\\$b/stash\\\\`x\\\\`\""},
        {"/opt/back\\slash/\"q\"", "\"/opt/back\\\\\\\\slash/\\\\\"q\\\\\"\""},
    };
    for (const auto &row : rows) {
        XdgLoginItem item(QString::fromUtf8(row.program));
        ASSERT_TRUE(item.setEnabled(true));
        EXPECT_EQ(execLine(userEntry()), QString::fromUtf8(row.exec)) << row.program;
    }
}

TEST_F(XdgLoginItemTest, FailureIsReported)
{
    // A file where the configuration folder should be: nothing can be written below it.
    write(m_root.filePath(QStringLiteral("blocked")), "x");
    m_env.set("XDG_CONFIG_HOME", m_root.filePath(QStringLiteral("blocked")).toUtf8());
    XdgLoginItem item;
    EXPECT_FALSE(item.setEnabled(true));
    EXPECT_FALSE(item.isEnabled());
}

} // namespace
} // namespace sw
