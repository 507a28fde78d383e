/*
 * Turns a Qt key event into an editor command in two steps: fromEvent reduces the event to a plain
 * record, and decide runs the record down a ladder of tests in which the first match wins. No
 * state is kept between calls.
 */
#include "annotation/EditorKeyRules.h"

#include "platform/KeyCodes.h"
#include "ui/KeyEvents.h"

#include <QKeyEvent>

namespace sw::EditorKeyRules {

namespace {

constexpr quint32 carbonS = 1;
constexpr quint32 carbonW = 13;
constexpr quint32 carbonKeypadEnter = 76;

// Synthetic events carry no native key: the Qt key names the position instead.
std::optional<quint32> carbonCodeForQtKey(int key)
{
    switch (key) {
    case Qt::Key_Z:
        return CarbonKey::Z;
    case Qt::Key_S:
        return carbonS;
    case Qt::Key_W:
        return carbonW;
    case Qt::Key_Return:
        return CarbonKey::Return;
    case Qt::Key_Enter:
        return carbonKeypadEnter;
    case Qt::Key_Backspace:
        return CarbonKey::Delete;
    case Qt::Key_Delete:
        return CarbonKey::ForwardDelete;
    case Qt::Key_Escape:
        return CarbonKey::Escape;
    default:
        return std::nullopt;
    }
}

// Only the first character counts and only ASCII digits match: "3" gives 2, empty text gives -1.
int digitIndex(const QString &text)
{
    if (text.isEmpty())
        return -1;
    const QChar c = text.front();
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        return -1;
    // "1" selects the first tool, "0" the tenth.
    return c == QLatin1Char('0') ? 9 : c.unicode() - '1';
}

} // namespace

std::optional<EditorKeyDecision> decide(const EditorKey &key, bool textFieldHasFocus)
{
    const auto code = key.carbonCode;
    // Tested before the focus check, so Escape works while typing, with or without modifiers.
    if (code == CarbonKey::Escape)
        return EditorKeyDecision{EditorCommand::escape};
    // The rules below would otherwise take undo, delete and digits away from the field being typed
    // in.
    if (textFieldHasFocus)
        return std::nullopt;
    if (key.control && code == CarbonKey::Z)
        return EditorKeyDecision{key.shift ? EditorCommand::redo : EditorCommand::undo};
    if (code && actsAsDelete(*code))
        return EditorKeyDecision{EditorCommand::deleteSelected};
    if (key.control && code == carbonW)
        return EditorKeyDecision{EditorCommand::close};
    if (key.control && (code == CarbonKey::Return || code == carbonS))
        return EditorKeyDecision{EditorCommand::save};
    // With a modifier held the digit is left alone, so Ctrl+1 selects no tool.
    if (!key.control && !key.shift && !key.alt && !key.super) {
        const int index = digitIndex(key.text);
        if (index >= 0)
            return EditorKeyDecision{EditorCommand::selectTool, index};
    }
    return std::nullopt;
}

EditorKey fromEvent(const QKeyEvent &event, const KeyboardLayout *layout)
{
    EditorKey key;
    key.carbonCode = carbonKeyCodeByPosition(event, layout);
    // The position wins; the Qt key is asked only when the layout lookup finds none. A key outside
    // the table leaves the code empty, and then only the digit rule can match.
    if (!key.carbonCode)
        key.carbonCode = carbonCodeForQtKey(event.key());
    const Qt::KeyboardModifiers mods = event.modifiers();
    key.control = mods.testFlag(Qt::ControlModifier);
    key.shift = mods.testFlag(Qt::ShiftModifier);
    key.alt = mods.testFlag(Qt::AltModifier);
    key.super = mods.testFlag(Qt::MetaModifier);
    key.text = event.text();
    return key;
}

} // namespace sw::EditorKeyRules
