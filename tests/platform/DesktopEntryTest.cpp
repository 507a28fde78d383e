/*
 * Checks how a desktop entry is parsed, how its name, the preferred locales and its icon are
 * worked out, and how installed entries are looked up by id or by window class. Most tests are
 * tables of rows, each run through one call and compared with the expected values. The index tests
 * share a fixture that builds three application folders in a temporary directory and points the
 * XDG variables at them. The last two tests change a folder or the environment after a lookup,
 * then expect rescanIfChanged() to return true and the new entry to be found.
 */
#include "platform/DesktopEntry.h"
#include "platform/DesktopEntryIndex.h"

#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/time.h>

namespace sw {
namespace {

// Keys count only inside the [Desktop Entry] group: in the third row the Name before it and the
// Name and Icon of the action group after it are dropped, which leaves Right with no icon. The
// unclosed "[broken group" line does not end the group, so the Name after it is still read.
// Without the group there is no entry, but a missing Type key is accepted.
TEST(DesktopEntry, ParsesOnlyTheDesktopEntryGroup)
{
    const struct
    {
        const char *label;
        // Not a C string, because the last row starts with a zero byte and has to give its length
        // of 7 itself.
        QByteArray contents;
        bool parses;
        const char *name;
        const char *icon;
        const char *wmClass;
        // The rows take true and 1 as set, while yes and TRUE leave the flags false.
        bool noDisplay;
        bool hidden;
    } rows[] = {
        {"plain",
         "[Desktop Entry]\nType=Application\nName=Editor\nIcon=accessories-text-editor\n"
         "StartupWMClass=gedit\nExec=gedit %U\n",
         true, "Editor", "accessories-text-editor", "gedit", false, false},
        {"comments, blanks, spaces around =, CRLF",
         "# leading comment\r\n\r\n[Desktop Entry]\r\n  # indented comment\r\nName = Spaced \r\n"
         "Icon=  /opt/x.png\r\n",
         true, "Spaced", "/opt/x.png", "", false, false},
        {"other groups ignored, before and after",
         "[Something Else]\nName=Wrong\n[Desktop Entry]\nName=Right\n"
         "[Desktop Action new-window]\nName=New Window\nIcon=other\n",
         true, "Right", "", "", false, false},
        {"malformed lines skipped",
         "[Desktop Entry]\ngarbage line\n=no key\nName\n[broken group\nName=Kept\nIcon=ok\n", true,
         "Kept", "ok", "", false, false},
        {"escapes", "[Desktop Entry]\nName=\\sTab\\there\\\\\n", true, " Tab\there\\", "", "",
         false, false},
        {"flags", "[Desktop Entry]\nName=F\nNoDisplay=true\nHidden=1\n", true, "F", "", "", true,
         true},
        {"flags that are not booleans", "[Desktop Entry]\nName=F\nNoDisplay=yes\nHidden=TRUE\n",
         true, "F", "", "", false, false},
        {"no desktop entry group", "[Desktop Action x]\nName=X\n", false, "", "", "", false, false},
        {"not text at all", QByteArray("\x00\xff\xfe[\x01=\n", 7), false, "", "", "", false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const auto entry = DesktopEntry::parse(row.contents, QStringLiteral("id"));
        // A mismatch ends the whole test here, before the fields of an entry that does not exist
        // are read.
        ASSERT_EQ(entry.has_value(), row.parses);
        if (!entry)
            continue;
        // An absent key is written as "" in the rows. QString treats null and empty as equal, so
        // either passes.
        EXPECT_EQ(entry->name, QString::fromUtf8(row.name));
        EXPECT_EQ(entry->icon, QString::fromUtf8(row.icon));
        EXPECT_EQ(entry->startupWmClass, QString::fromUtf8(row.wmClass));
        EXPECT_EQ(entry->noDisplay, row.noDisplay);
        EXPECT_EQ(entry->hidden, row.hidden);
    }
}

TEST(DesktopEntry, LocalizedNameFollowsTheLocaleFallbackOrder)
{
    // Name[fr] is empty and Name[it] sits in another group, so neither may replace the plain Name.
    const auto entry = DesktopEntry::parse("[Desktop Entry]\nName=Files\nName[de]=Dateien\n"
                                           "Name[pt_BR]=Arquivos\nName[sr@latin]=Datoteke\n"
                                           "Name[fr]=\n[Desktop Action x]\nName[it]=File\n");
    ASSERT_TRUE(entry);
    const struct
    {
        // Tried in order until one has a name. The encoding is ignored and the country may be
        // dropped, but the modifier counts: sr_RS.UTF-8@latin reaches Name[sr@latin], while plain
        // sr_RS ends at Files. Another country does not match, so pt_PT does not take Name[pt_BR].
        // With es and de_AT, es has no name and de_AT falls back to de, which gives Dateien.
        QStringList locales;
        const char *expected;
    } rows[] = {
        {{"de_DE.UTF-8"}, "Dateien"},
        {{"de"}, "Dateien"},
        {{"pt_BR.UTF-8"}, "Arquivos"},
        {{"pt_PT.UTF-8"}, "Files"},
        {{"sr_RS.UTF-8@latin"}, "Datoteke"},
        {{"sr_RS"}, "Files"},
        {{"fr_FR"}, "Files"},
        {{"it_IT"}, "Files"},
        {{"es", "de_AT"}, "Dateien"},
        {{}, "Files"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(entry->localizedName(row.locales), QString::fromUtf8(row.expected))
            << row.locales.join(u',').toStdString();
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty variable counts as unset. The
// entries of LANGUAGE come before the winning locale: fr:it with LC_MESSAGES=de_AT.UTF-8 gives fr,
// it, de_AT.UTF-8. If the winner is C.UTF-8 the list is empty, even with LANGUAGE set.
TEST(DesktopEntry, PreferredLocalesComeFromTheEnvironment)
{
    const struct
    {
        const char *language, *lcAll, *lcMessages, *lang;
        QStringList expected;
    } rows[] = {
        {"", "", "", "de_DE.UTF-8", {"de_DE.UTF-8"}},
        {"fr:it", "", "de_AT.UTF-8", "en_US.UTF-8", {"fr", "it", "de_AT.UTF-8"}},
        {"", "pt_BR.UTF-8", "de_AT.UTF-8", "", {"pt_BR.UTF-8"}},
        {"fr", "C.UTF-8", "", "", {}},
        {"", "", "", "", {}},
    };
    for (const auto &row : rows) {
        test::ScopedEnvironment env;
        // All four are set for each row, the empty ones too, so that no value from the environment
        // the tests run in can decide the result.
        env.set("LANGUAGE", row.language);
        env.set("LC_ALL", row.lcAll);
        env.set("LC_MESSAGES", row.lcMessages);
        env.set("LANG", row.lang);
        EXPECT_EQ(DesktopEntry::preferredLocales(), row.expected) << row.language << row.lang;
    }
}

// An icon may be a full path, or a name looked up in pixmaps with or without its .png suffix. A
// missing file, an unknown name and an empty icon all give a null icon.
TEST(DesktopEntry, IconComesFromAFileOrLegacyPixmaps)
{
    QTemporaryDir dir;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("app.png"));
    ASSERT_TRUE(image.save(png));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("share/pixmaps"))));
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("share/pixmaps/stashwell-legacy-app.png"))));
    test::ScopedEnvironment env;
    // The lookup adds pixmaps itself, so the variable names the folder above it.
    env.set("XDG_DATA_DIRS", dir.filePath(QStringLiteral("share")).toUtf8());

    const struct
    {
        QString icon;
        bool found;
    } rows[] = {
        {png, true},
        {dir.filePath(QStringLiteral("missing.png")), false},
        {QStringLiteral("stashwell-legacy-app"), true},
        {QStringLiteral("stashwell-legacy-app.png"), true},
        {QStringLiteral("stashwell-no-such-icon"), false},
        {QString(), false},
    };
    for (const auto &row : rows) {
        DesktopEntry entry;
        entry.icon = row.icon;
        EXPECT_EQ(!entry.loadIcon().isNull(), row.found) << row.icon.toStdString();
    }
}

// Three application folders: the user's, then two system ones, as XDG_DATA_HOME / XDG_DATA_DIRS.
class DesktopEntryIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_env.set("XDG_DATA_HOME", m_root.filePath(QStringLiteral("home")).toUtf8());
        m_env.set("XDG_DATA_DIRS", (m_root.filePath(QStringLiteral("sys1")) + u':' +
                                    m_root.filePath(QStringLiteral("sys2")))
                                       .toUtf8());
        // The same id in two folders: the home copy must win, and it is also the one with a
        // StartupWMClass.
        write("home", "org.example.Editor", "Name=Home Editor\nStartupWMClass=example-editor\n");
        write("sys1", "org.example.Editor", "Name=System Editor\n");
        write("home", "gone", "Name=Gone\nHidden=true\n");
        write("sys1", "gone", "Name=Gone\n");
        // The id comes from the relative path with a dash for the slash, so this file becomes
        // sub-tool.
        write("sys1", "sub/tool", "Name=Tool\n");
        write("sys1", "org.mozilla.firefox", "Name=Firefox\n");
        write("sys1", "xterm", "Name=XTerm\n");
        write("sys1", "quiet", "Name=Quiet\nNoDisplay=true\n");
        write("sys1", "link", "Type=Link\nName=Link\nURL=https://example.org\n");
        // A window crx_abc / Google-chrome fits this entry by its instance and the next one by its
        // class, which shows which of the two is tried first.
        write("sys2", "chromeapp", "Name=Web App\nStartupWMClass=crx_abc\n");
        write("sys2", "chrome", "Name=Chrome\nStartupWMClass=Google-chrome\n");
        write("sys2", "xterm", "Name=Second XTerm\n");
    }

    // The keys must end with a newline, because a Type line may be appended straight after them.
    void write(const char *folder, const char *id, const QByteArray &keys)
    {
        const QString path = applications(folder) + u'/' + QString::fromUtf8(id) + ".desktop";
        // Makes the parent of the file and not just the applications folder, since sub/tool needs
        // sub as well.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray contents = "[Desktop Entry]\n" + keys;
        if (!keys.contains("Type="))
            contents += "Type=Application\n";
        file.write(contents);
    }

    QString applications(const char *folder) const
    {
        return m_root.filePath(QString::fromUtf8(folder) + QStringLiteral("/applications"));
    }

    // Declared before m_env and so destroyed after it: the folders outlive the environment object
    // that was given their paths.
    QTemporaryDir m_root;
    test::ScopedEnvironment m_env;
};

// Ids are matched with their case, and the earlier folder wins: xterm gives XTerm from sys1, not
// Second XTerm from sys2. A link is not an application, so it counts as not installed.
TEST_F(DesktopEntryIndexTest, FindsEntriesByIdWithTheUserFolderFirst)
{
    DesktopEntryIndex index;
    const struct
    {
        const char *id;
        const char *name; // empty: not installed
    } rows[] = {
        {"org.example.Editor", "Home Editor"},
        {"gone", ""}, // hidden by the user, which also masks the system entry
        {"sub-tool", "Tool"},
        {"quiet", "Quiet"}, // NoDisplay entries are still installed
        {"link", ""},
        {"xterm", "XTerm"},
        {"ORG.EXAMPLE.EDITOR", ""},
        {"missing", ""},
    };
    for (const auto &row : rows) {
        const auto entry = index.findById(QString::fromUtf8(row.id));
        EXPECT_EQ(entry ? entry->name : QString(), QString::fromUtf8(row.name)) << row.id;
    }
    EXPECT_EQ(index.findById(QStringLiteral("org.example.Editor"))->path,
              applications("home") + QStringLiteral("/org.example.Editor.desktop"));
}

// StartupWMClass has to match exactly, while ids match in any case. Two empty names must find
// nothing, although several entries have no StartupWMClass, and the hidden entry stays hidden here
// too.
TEST_F(DesktopEntryIndexTest, FindsEntriesByWmClass)
{
    DesktopEntryIndex index;
    const struct
    {
        const char *instance, *wmClass, *id; // id empty: no entry
    } rows[] = {
        {"example-editor", "Example-editor", "org.example.Editor"}, // StartupWMClass
        {"Example-Editor", "EXAMPLE-EDITOR", ""},                   // which is case-sensitive
        {"crx_abc", "Google-chrome", "chromeapp"},                  // the instance before the class
        {"google-chrome", "Google-chrome", "chrome"},
        {"xterm", "XTerm", "xterm"},                     // the id, ignoring case
        {"Navigator", "Firefox", "org.mozilla.firefox"}, // last part of a reverse-DNS id
        {"", "TOOL", ""},                                // "sub-tool" is not reverse DNS
        {"gone", "Gone", ""},
        {"", "", ""},
    };
    for (const auto &row : rows) {
        const auto entry =
            index.findByWmClass(QString::fromUtf8(row.instance), QString::fromUtf8(row.wmClass));
        EXPECT_EQ(entry ? entry->id : QString(), QString::fromUtf8(row.id))
            << row.instance << " / " << row.wmClass;
    }
}

TEST_F(DesktopEntryIndexTest, RescansOnlyWhenAFolderChanged)
{
    // Date the folder back, so that adding a file moves its time even within one millisecond.
    const QByteArray sys2 = applications("sys2").toUtf8();
    const timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Has to happen before the index first looks at the folder, so that the old time is the one it
    // compares with later.
    ASSERT_EQ(::utimes(sys2.constData(), old), 0);

    DesktopEntryIndex index;
    EXPECT_FALSE(index.findById(QStringLiteral("newapp")));
    EXPECT_FALSE(index.rescanIfChanged());

    write("sys2", "newapp", "Name=New\nStartupWMClass=NewApp\n");
    EXPECT_FALSE(index.findById(QStringLiteral("newapp"))); // scanned once, not on every lookup
    EXPECT_TRUE(index.rescanIfChanged());
    EXPECT_EQ(index.findByWmClass({}, QStringLiteral("NewApp"))->id, QStringLiteral("newapp"));
}

// The list of folders is itself read again: once XDG_DATA_DIRS names another folder its entries
// appear, and those of the folders no longer listed, such as chrome in sys2, are gone.
TEST_F(DesktopEntryIndexTest, NewFoldersInTheEnvironmentAreScannedAgain)
{
    DesktopEntryIndex index;
    EXPECT_FALSE(index.findById(QStringLiteral("later")));
    QTemporaryDir other;
    ASSERT_TRUE(QDir().mkpath(other.filePath(QStringLiteral("applications"))));
    QFile file(other.filePath(QStringLiteral("applications/later.desktop")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Later\n");
    // Closed by hand because the object lives until the end of the test, and unwritten text in its
    // buffer would be missing from the scan.
    file.close();
    m_env.set("XDG_DATA_DIRS", other.path().toUtf8());

    EXPECT_TRUE(index.rescanIfChanged());
    EXPECT_TRUE(index.findById(QStringLiteral("later")));
    EXPECT_FALSE(index.findById(QStringLiteral("chrome")));
}

} // namespace
} // namespace sw
