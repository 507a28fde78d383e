/*
 * Pins down how HotkeyConfig turns a key code and a modifier mask into stored entries, key caps
 * and text, and back where that is possible. Most tests walk a table of inputs and expected
 * results. The numbers are key positions and mask bits that stored settings rely on, so changing
 * one changes what a saved shortcut means.
 */
#include "ui/HotkeyConfig.h"
#include "ModifierMasks.h"

#include <gtest/gtest.h>

#include <limits>

namespace sw {
namespace {

using namespace testmasks;

TEST(HotkeyConfigTest, DefaultsAreShiftSuperCombinations)
{
    // Each default is checked through its text, which covers the key code and the modifiers
    // together.
    const std::pair<HotkeyConfig, const char *> defaults[] = {
        {HotkeyConfig::defaultHistory(), "Shift+Super+A"},
        {HotkeyConfig::defaultPasteStack(), "Shift+Super+C"},
        {HotkeyConfig::defaultOCR(), "Shift+Super+`"},
        {HotkeyConfig::defaultScreenshot(), "Shift+Super+4"},
        {HotkeyConfig::defaultFullscreenScreenshot(), "Shift+Super+3"},
    };
    for (const auto &[config, text] : defaults) {
        // 768 is 256 for Super plus 512 for Shift.
        EXPECT_EQ(config.carbonModifiers, 768u);
        EXPECT_EQ(config.shortcutText(), QString::fromUtf8(text));
    }
    // Zero is the real key code of A, so it must not be treated as "no key set".
    EXPECT_EQ(HotkeyConfig::defaultHistory().carbonKeyCode, 0u);
    EXPECT_EQ(HotkeyConfig::defaultOCR().carbonKeyCode, 50u);
}

TEST(HotkeyConfigTest, StoredDictionaryNeedsBothWholeUInt32Entries)
{
    // Held in 64 bits so that max + 1 is 4294967296 rather than wrapping to 0; the table needs it
    // as a value just out of range.
    const qint64 max = std::numeric_limits<quint32>::max();
    // A missing, negative or too large entry rejects the whole dictionary, while zero and the
    // largest 32-bit value are accepted and unknown entries are ignored.
    const std::pair<HotkeyDictionary, std::optional<HotkeyConfig>> table[] = {
        {{}, std::nullopt},
        {{{QStringLiteral("keyCode"), 11}}, std::nullopt},
        {{{QStringLiteral("modifiers"), 768}}, std::nullopt},
        {hotkeyDictionary(11, Ctrl | Shift), HotkeyConfig{11, Ctrl | Shift}},
        {hotkeyDictionary(0, 0), HotkeyConfig{0, 0}},
        {hotkeyDictionary(max, max), HotkeyConfig{quint32(max), quint32(max)}},
        {hotkeyDictionary(-1, 768), std::nullopt},
        {hotkeyDictionary(0, max + 1), std::nullopt},
        {{{QStringLiteral("keyCode"), 3},
          {QStringLiteral("modifiers"), 256},
          {QStringLiteral("extra"), 1}},
         HotkeyConfig{3, 256}},
    };
    for (const auto &[stored, expected] : table)
        EXPECT_EQ(HotkeyConfig::fromDictionary(stored), expected);

    // With a fallback given, an incomplete dictionary yields the whole fallback; the stored key
    // code 11 is not mixed into it.
    EXPECT_EQ(HotkeyConfig::fromDictionary({{QStringLiteral("keyCode"), 11}},
                                           HotkeyConfig::defaultPasteStack()),
              HotkeyConfig::defaultPasteStack());
    const HotkeyConfig config{96, Ctrl | Opt};
    EXPECT_EQ(HotkeyConfig::fromDictionary(config.toDictionary()), config);
}

TEST(HotkeyConfigTest, KeyCapsListModifiersThenKey)
{
    // The key caps put Super before Shift, whereas shortcutText() for the same shortcut gives
    // Shift+Super+A.
    EXPECT_EQ(HotkeyConfig::defaultHistory().keyCaps(),
              (QStringList{QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("A")}));
    EXPECT_EQ(
        (HotkeyConfig{96, Ctrl | Opt}).keyCaps(),
        (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("\uF860F5")}));
    // A key code without a name leaves only the modifiers.
    EXPECT_EQ((HotkeyConfig{52, Cmd | Shift}).keyCaps(),
              (QStringList{QStringLiteral("Super"), QStringLiteral("Shift")}));
    // With no key name the text ends after the last modifier, without a trailing plus.
    EXPECT_EQ((HotkeyConfig{52, Cmd | Shift}).shortcutText(), QStringLiteral("Shift+Super"));
    EXPECT_EQ((HotkeyConfig{40, Ctrl | Opt | Shift | Cmd}).shortcutText(),
              QStringLiteral("Ctrl+Alt+Shift+Super+K"));
}

TEST(HotkeyConfigTest, KeyNamesFollowTheKeyTable)
{
    // Names are not unique: codes 29 and 82 both give 0, and 36 and 76 share the Return symbol. A
    // name therefore can't be turned back into a key code.
    const std::pair<quint32, const char16_t *> names[] = {
        {0, u"A"},
        {1, u"S"},
        {46, u"M"},
        {29, u"0"},
        {25, u"9"},
        {82, u"0"},
        {92, u"9"},
        {24, u"="},
        {81, u"="},
        {39, u"\""},
        {42, u"\\"},
        {50, u"`"},
        {10, u"\u00A7"},
        {67, u"\U0001D5D1"},
        {69, u"+"},
        {36, u"\u21A9\uFE0E"},
        {76, u"\u21A9\uFE0E"},
        {49, u"\u2423"},
        {51, u"\u232B"},
        {117, u"\u2326"},
        {114, u"?\u20DD"},
        {63, u"fn"},
        {74, u"\U0001F507"},
        {55, u"Super"},
        {54, u"Super"},
        {60, u"Shift"},
        {61, u"Alt"},
        {59, u"Ctrl"},
        {122, u"\uF860F1"},
        {101, u"\uF860F9"},
        {109, u"\uF861F10"},
        {90, u"\uF861F20"},
    };
    for (const auto &[code, name] : names)
        EXPECT_EQ(HotkeyConfig::keyName(code), QString::fromUtf16(name)) << code;

    // These 13 codes are the gaps in the range 0 to 126, which leaves 114 named keys. A name added
    // to or lost from the table fails the loop below.
    const QList<quint32> unnamed = {52, 66, 68, 70, 77, 93, 94, 95, 102, 104, 108, 110, 112};
    int named = 0;
    for (quint32 code = 0; code < 127; ++code) {
        const bool hasName = !HotkeyConfig::keyName(code).isEmpty();
        EXPECT_EQ(hasName, !unnamed.contains(code)) << code;
        named += hasName ? 1 : 0;
    }
    EXPECT_EQ(named, 127 - unnamed.size());
    EXPECT_TRUE(HotkeyConfig::keyName(127).isEmpty());
    EXPECT_TRUE(HotkeyConfig::keyName(0xFFFF).isEmpty());
}

TEST(HotkeyConfigTest, ModifierFlagsConvertBothWays)
{
    EXPECT_EQ(HotkeyConfig::carbonModifiersFromFlags(Qt::MetaModifier | Qt::ShiftModifier), 768u);
    // Keypad and group switch have no bit in the mask and are dropped instead of failing the
    // conversion.
    EXPECT_EQ(HotkeyConfig::carbonModifiersFromFlags(Qt::ControlModifier | Qt::AltModifier |
                                                     Qt::KeypadModifier | Qt::GroupSwitchModifier),
              Ctrl | Opt);
    // The extra bits 1 and 0x10000 match no modifier and must leave no trace in the flags.
    EXPECT_EQ(HotkeyConfig::flagsFromCarbonModifiers(Cmd | Shift | Opt | Ctrl | 1 | 0x10000),
              Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
}

} // namespace
} // namespace sw
