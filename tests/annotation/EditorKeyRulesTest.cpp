/*
 * Checks, without any widget, which editor command a key press stands for. EditorKeyRules::decide
 * gets a key and whether the text field has the focus, and returns a command or nothing. Most
 * commands go by key code and modifiers, while the choice of a tool goes by the typed digit.
 */
#include "annotation/EditorKeyRules.h"
#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

struct KeyCase
{
    const char *name;
    EditorKey key;
    bool textField;
    std::optional<EditorCommand> command;
    // A negative index means the case does not check one.
    int toolIndex = -1;
};

// Leaves the text empty, so a case built here can match by code alone; typed does the reverse and
// sets no code.
EditorKey code(quint32 carbon, bool control = false, bool shift = false, bool alt = false)
{
    EditorKey key;
    key.carbonCode = carbon;
    key.control = control;
    key.shift = shift;
    key.alt = alt;
    return key;
}

EditorKey typed(const char *text, bool shift = false, bool control = false)
{
    EditorKey key;
    key.text = QString::fromLatin1(text);
    key.shift = shift;
    key.control = control;
    return key;
}

TEST(EditorKeyRulesTest, KeysBecomeCommands)
{
    constexpr quint32 s = 1, w = 13, keypadEnter = 76;
    // With the text field focused, Escape still gets through and the undo key and digits do not.
    // Alt makes no difference to undo or delete. Digits count from 1, so "1" is index 0 and "0",
    // last in the row, is index 9. Shift+1 types "!", which is no digit.
    const QList<KeyCase> cases = {
        {"Escape", code(CarbonKey::Escape), false, EditorCommand::escape},
        {"Escape in the text field", code(CarbonKey::Escape, true), true, EditorCommand::escape},
        {"Ctrl+Z in the text field", code(CarbonKey::Z, true), true, std::nullopt},
        {"Ctrl+Z", code(CarbonKey::Z, true), false, EditorCommand::undo},
        {"Ctrl+Alt+Z", code(CarbonKey::Z, true, false, true), false, EditorCommand::undo},
        {"Ctrl+Shift+Z", code(CarbonKey::Z, true, true), false, EditorCommand::redo},
        {"Z alone", code(CarbonKey::Z), false, std::nullopt},
        {"Backspace", code(CarbonKey::Delete), false, EditorCommand::deleteSelected},
        {"Alt+Delete", code(CarbonKey::ForwardDelete, false, false, true), false,
         EditorCommand::deleteSelected},
        {"Ctrl+Shift+W", code(w, true, true), false, EditorCommand::close},
        {"Ctrl+S", code(s, true), false, EditorCommand::save},
        {"Ctrl+Shift+Return", code(CarbonKey::Return, true, true), false, EditorCommand::save},
        {"Ctrl+keypad Enter", code(keypadEnter, true), false, std::nullopt},
        {"1", typed("1"), false, EditorCommand::selectTool, 0},
        {"0", typed("0"), false, EditorCommand::selectTool, 9},
        {"Shift+1", typed("!", true), false, std::nullopt},
        {"Ctrl+2", typed("2", false, true), false, std::nullopt},
        {"a digit in the text field", typed("5"), true, std::nullopt},
        {"a letter", typed("a"), false, std::nullopt},
    };
    for (const KeyCase &c : cases) {
        const auto decision = EditorKeyRules::decide(c.key, c.textField);
        ASSERT_EQ(decision.has_value(), c.command.has_value()) << c.name;
        // Both sides are empty here, and reading the decision below needs a value.
        if (!decision)
            continue;
        EXPECT_EQ(decision->command, *c.command) << c.name;
        if (c.toolIndex >= 0) {
            EXPECT_EQ(decision->toolIndex, c.toolIndex) << c.name;
        }
    }
}

} // namespace
} // namespace sw
