/*
 * Checks the function that rewrites platform words and key signs in a text for a Linux desktop.
 * Each table row gives a text, the role of the keys in it and the wording expected; rows with
 * equal texts pin what must be left alone.
 */
#include "ui/PeopleText.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

struct PeopleRendering
{
    const char16_t *written;
    CommandKeyRole role;
    const char16_t *shown;
};

TEST(PeopleTextTest, PlatformWordsAndKeyNamesBecomeLinuxWords)
{
    // The role decides what the command sign becomes: Super in a global hot key, Ctrl inside the
    // application.
    constexpr auto Global = CommandKeyRole::GlobalHotKey;
    constexpr auto InApp = CommandKeyRole::InApplication;
    // A letter, digit, underscore or combining accent next to a word prevents its replacement,
    // while a bracket or an apostrophe does not: "(Finder)" becomes "(Files)", but "Dock2" stays.
    const PeopleRendering table[] = {
        {u"Open in Finder", InApp, u"Open in Files"},
        {u"Open System Settings", InApp, u"Open Desktop Settings"},
        {u"Lives in the menu bar on macOS.", InApp, u"Lives in the system tray on Linux."},
        {u"Sync with iCloud to your iPhone", InApp, u"Sync with CouchDB to your other computers"},
        {u"No Dock icon", InApp, u"No taskbar icon"},
        {u"Finder's window", InApp, u"Files's window"},
        {u"(Finder)", InApp, u"(Files)"},
        // Whole words only, and only as written.
        {u"Docker, Finders, iClouds, myDock, Dock2, Dock_x", InApp,
         u"Docker, Finders, iClouds, myDock, Dock2, Dock_x"},
        {u"finder and dock stay", InApp, u"finder and dock stay"},
        {u"System  Settings and menu  bar", InApp, u"System  Settings and menu  bar"},
        {u"D\u00E9Dock Dock\u0301", InApp, u"D\u00E9Dock Dock\u0301"},
        // Key names go through the same function, by role.
        {u"Press \u21E7\u2318A in Finder", Global, u"Press Shift+Super+A in Files"},
        {u"Deleted \u00B7 \u2318Z to undo", InApp, u"Deleted \u00B7 Ctrl+Z to undo"},
        {u"FaceTime, Safari, Paste and \u00AB\u00BB stay", InApp,
         u"FaceTime, Safari, Paste and \u00AB\u00BB stay"},
        {u"", InApp, u""},
    };
    for (const PeopleRendering &row : table) {
        EXPECT_EQ(textForPeople(QString::fromUtf16(row.written), row.role),
                  QString::fromUtf16(row.shown))
            << QString::fromUtf16(row.written).toStdString();
    }
}

TEST(PeopleTextTest, RoleDefaultsToKeysInsideTheApplication)
{
    EXPECT_EQ(textForPeople(QStringLiteral("\u2318V")), QStringLiteral("Ctrl+V"));
}

} // namespace
} // namespace sw
