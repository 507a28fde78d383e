#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class QKeyEvent;

namespace sw {

class KeyboardLayout;

// The editor's key commands. Ctrl stands for the command key; keys go by position (Carbon
// codes), only the tool digits go by the character the key types.
enum class EditorCommand { undo, redo, save, escape, deleteSelected, selectTool, close };

struct EditorKeyDecision
{
    EditorCommand command;
    int toolIndex = -1; // for selectTool: 0 (key "1") to 9 (key "0")
};

// One key press as the rules see it.
struct EditorKey
{
    std::optional<quint32> carbonCode;
    bool control = false; // the command key
    bool shift = false;
    bool alt = false;
    bool super = false;
    QString text; // what the key types, ignoring modifiers
};

// Decides a key press of a key editor window; none lets the key go on to the focused widget.
// While a text field has the focus only Escape is taken. Safe from any thread.
namespace EditorKeyRules {
std::optional<EditorKeyDecision> decide(const EditorKey &key, bool textFieldHasFocus);
// The key as the rules see it: its position through the layout, else from the Qt key.
EditorKey fromEvent(const QKeyEvent &event, const KeyboardLayout *layout);
} // namespace EditorKeyRules

} // namespace sw
