/*
 * Checks how keys are matched between Linux and Mac key codes. The first tests go from an xkb key
 * name to a Carbon code and back, without a layout. The table tests build a table from layout
 * names and use it to turn X key codes into Carbon codes, to go the other way, and to find the key
 * that types a given letter.
 */
#include "platform/KeyCodes.h"
#include "platform/XkbKeyTable.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

namespace sw {
namespace {

struct NamedPosition
{
    const char *xkbName;
    // No value means that the key has no Carbon position.
    std::optional<quint32> carbonKeyCode;
};

// Names stand for places on the board, not letters. Two can share a code, as ESC and ESCP do with
// 53, so the reverse lookup returns a list.
TEST(KeyCodesTest, XkbNamesGiveUsAnsiPositions)
{
    const NamedPosition table[] = {
        {"AC01", 0},   {"AB03", 8},   {"AB04", 9},  {"TLDE", 50},  {"AE04", 21}, {"AE03", 20},
        {"AE10", 29},  {"AC02", 1},   {"AD06", 16}, {"AB07", 46},  {"BKSP", 51}, {"DELE", 117},
        {"RTRN", 36},  {"ESC", 53},   {"ESCP", 53}, {"SPCE", 49},  {"TAB", 48},  {"LEFT", 123},
        {"RGHT", 124}, {"DOWN", 125}, {"UP", 126},  {"FK01", 122}, {"FK05", 96}, {"FK20", 90},
        {"KP0", 82},   {"KP8", 91},   {"KPEN", 76}, {"NMLK", 71},  {"AC11", 39}, {"BKSL", 42},
        {"AC12", 42},  {"LSGT", 10},  {"LWIN", 55}, {"RWIN", 54},  {"LCTL", 59}, {"INS", 114},
        {"HOME", 115}, {"PGDN", 121}, {"FK21", {}}, {"PRSC", {}},  {"", {}},
    };
    for (const NamedPosition &row : table)
        EXPECT_EQ(carbonKeyCodeForXkbName(row.xkbName), row.carbonKeyCode) << row.xkbName;
}

TEST(KeyCodesTest, EveryNameOfAPositionLeadsBackToIt)
{
    int positions = 0;
    for (quint32 code = 0; code < 127; ++code) {
        const QList<QByteArray> names = xkbNamesForCarbonKeyCode(code);
        // Counted so that the test can't pass on lists that are all empty: above 110 means that at
        // least 111 of the 127 codes have a name.
        positions += names.isEmpty() ? 0 : 1;
        for (const QByteArray &name : names)
            EXPECT_EQ(carbonKeyCodeForXkbName(name.toStdString()), code) << name.constData();
    }
    // Only the Function key and the unused codes have no key on a PC keyboard.
    EXPECT_GT(positions, 110);
    EXPECT_TRUE(xkbNamesForCarbonKeyCode(CarbonKey::Function).isEmpty());
    // ESCP leads to the same code, so the order of the names matters here.
    EXPECT_EQ(xkbNamesForCarbonKeyCode(CarbonKey::Escape).first(), "ESC");
}

TEST(KeyCodesTest, LinuxDeleteAlsoActsAsDelete)
{
    EXPECT_TRUE(actsAsDelete(CarbonKey::Delete));
    EXPECT_TRUE(actsAsDelete(CarbonKey::ForwardDelete));
    EXPECT_FALSE(actsAsDelete(CarbonKey::Escape));
}

// The pairs below hold the X code first. X codes are evdev codes plus 8: Escape is 1 in evdev, 9
// here and 53 in Carbon.
TEST(XkbKeyTableTest, EvdevKeyCodesMapBothWays)
{
    const auto table = XkbKeyTable::fromNames("us");
    ASSERT_TRUE(table);
    // X key codes of the evdev keymap every current X server uses.
    const std::pair<quint32, quint32> keys[] = {
        {38, 0},    {54, 8},  {55, 9},  {49, 50},   {13, 21},   {9, 53},    {22, 51},
        {119, 117}, {36, 36}, {65, 49}, {113, 123}, {114, 124}, {116, 125}, {111, 126},
        {133, 55},  {71, 96}, {51, 42}, {94, 10},   {118, 114}, {80, 91},
    };
    for (const auto &[native, carbon] : keys) {
        EXPECT_EQ(table->carbonKeyCode(native), carbon) << native;
        EXPECT_EQ(table->nativeKeyCode(carbon), native) << carbon;
    }
    // Help sits where Insert is; a real Help key means the same.
    EXPECT_EQ(table->carbonKeyCode(146), 114u);
    EXPECT_EQ(table->carbonKeyCode(107), std::nullopt); // Print
    EXPECT_EQ(table->nativeKeyCode(CarbonKey::Function), std::nullopt);
}

TEST(XkbKeyTableTest, FindsTheKeyThatTypesALetterInTheLayout)
{
    const auto qwerty = XkbKeyTable::fromNames("us");
    const auto dvorak = XkbKeyTable::fromNames("us", "dvorak");
    const auto russian = XkbKeyTable::fromNames("ru");
    const auto twoLayouts = XkbKeyTable::fromNames("ru,us");
    ASSERT_TRUE(qwerty && dvorak && russian && twoLayouts);

    EXPECT_EQ(qwerty->nativeKeyCodeForKeysym(XKB_KEY_v), qwerty->nativeKeyCode(CarbonKey::V));
    // Dvorak types "v" on the US period key.
    EXPECT_EQ(dvorak->nativeKeyCodeForKeysym(XKB_KEY_v), dvorak->nativeKeyCode(47));
    // With no Latin group to fall back on there is no answer, rather than the key in the US place.
    EXPECT_EQ(russian->nativeKeyCodeForKeysym(XKB_KEY_v), std::nullopt);
    // In the Russian group no key types "v"; the Latin group has it.
    EXPECT_EQ(twoLayouts->nativeKeyCodeForKeysym(XKB_KEY_v, 0),
              twoLayouts->nativeKeyCode(CarbonKey::V));
    EXPECT_EQ(twoLayouts->layoutCount(), 2u);
}

} // namespace
} // namespace sw
