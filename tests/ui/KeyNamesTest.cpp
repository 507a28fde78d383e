/*
 * Checks two text conversions for key names through tables of input and expected output.
 * keyNamesForPeople() replaces Mac modifier symbols with Linux key names and leaves the other
 * symbols on screen; spokenKeys() takes text in that shown form and puts words in place of the
 * remaining symbols.
 */
#include "ui/KeyNames.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

struct Rendering
{
    const char16_t *written;
    CommandKeyRole role;
    const char16_t *shown;
};

TEST(KeyNamesTest, SymbolsBecomeLinuxKeyNames)
{
    constexpr auto Global = CommandKeyRole::GlobalHotKey;
    constexpr auto InApp = CommandKeyRole::InApplication;
    const Rendering table[] = {
        {u"\u21E7\u2318A", Global, u"Shift+Super+A"},
        {u"\u2303\u2325\u21E7\u2318K", Global, u"Ctrl+Alt+Shift+Super+K"},
        {u"\u21E7\u2318`", Global, u"Shift+Super+`"},
        {u"\u2303\u2325\uF860F5", Global, u"Ctrl+Alt+\uF860F5"},
        {u"\u21E7\u2318", Global, u"Shift+Super"},
        {u"\u2318\u232B", InApp, u"Ctrl+\u232B"},
        {u"Add a modifier key (\u2318, \u2303, or \u2325)", Global,
         u"Add a modifier key (Super, Ctrl, or Alt)"},
        {u"so you can press \u2318V yourself.", InApp, u"so you can press Ctrl+V yourself."},
        {u"Deleted \u00B7 \u2318Z to undo", InApp, u"Deleted \u00B7 Ctrl+Z to undo"},
        {u"hold \u2318", InApp, u"hold Ctrl"},
        {u"\u2318-click", InApp, u"Ctrl-click"},
        {u"Cmd+Shift+C starts a paste stack", Global, u"Super+Shift+C starts a paste stack"},
        {u"Cmd+Shift+` opens", Global, u"Super+Shift+` opens"},
        {u"Cmdlet and xCmd stay", Global, u"Cmdlet and xCmd stay"},
        {u"\u2190 \u2192 \u21A9\uFE0E stay", InApp, u"\u2190 \u2192 \u21A9\uFE0E stay"},
    };
    for (const Rendering &row : table) {
        EXPECT_EQ(keyNamesForPeople(QString::fromUtf16(row.written), row.role),
                  QString::fromUtf16(row.shown))
            << QString::fromUtf16(row.written).toStdString();
    }
}

// Keys as shown (symbols kept on screen) read out as the keys' names.
TEST(KeyNamesTest, ShownKeysAreSpokenAsWords)
{
    const std::pair<const char16_t *, const char16_t *> table[] = {
        {u"\u21A9", u"Return"},
        {u"Shift+\u21A9\uFE0E", u"Shift+Return"},
        {u"\u2190 \u2192", u"Left Arrow Right Arrow"},
        {u"\u2190\u2192", u"Left Arrow Right Arrow"},
        {u"Ctrl+\u2190 Ctrl+\u2192", u"Ctrl+Left Arrow Ctrl+Right Arrow"},
        {u"Ctrl+1\u20139, Ctrl+0", u"Ctrl+1 to 9, Ctrl+0"},
        {u"\u232B", u"Backspace"},
        {u"Ctrl+/", u"Ctrl+Slash"},
        {u"Hold Space", u"Hold Space"},
        {u"Ctrl+C", u"Ctrl+C"},
    };
    for (const auto &[shown, spoken] : table)
        EXPECT_EQ(spokenKeys(QString::fromUtf16(shown)), QString::fromUtf16(spoken))
            << QString::fromUtf16(shown).toStdString();
}

} // namespace
} // namespace sw
