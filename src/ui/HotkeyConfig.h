#pragma once

#include "core/SettingsManager.h"

#include <QStringList>
#include <Qt>

#include <optional>

namespace sw {

// One global shortcut in Carbon terms: a Carbon virtual key code (a US-ANSI key position) and a
// Carbon modifier mask (command 256, shift 512, option 2048, control 4096). Command is Super.
struct HotkeyConfig
{
    quint32 carbonKeyCode = 0;
    quint32 carbonModifiers = 0;

    // ⇧⌘A, ⇧⌘C, ⇧⌘`, ⇧⌘4 and ⇧⌘3 (Shift+Super).
    static const HotkeyConfig &defaultHistory();
    static const HotkeyConfig &defaultPasteStack();
    static const HotkeyConfig &defaultOCR();
    static const HotkeyConfig &defaultScreenshot();
    static const HotkeyConfig &defaultFullscreenScreenshot();

    // The stored form {"keyCode", "modifiers"}: none unless both are present, and none when either
    // lies outside 0 to 4294967295 (the program never writes such a value).
    static std::optional<HotkeyConfig> fromDictionary(const HotkeyDictionary &dictionary);
    // The stored shortcut, or the fallback when the stored value is unusable.
    static HotkeyConfig fromDictionary(const HotkeyDictionary &dictionary,
                                       const HotkeyConfig &fallback);
    HotkeyDictionary toDictionary() const;

    // Modifier conversion with Qt's key-event modifiers, both ways: Meta (Super) ↔ command,
    // Alt ↔ option, Ctrl ↔ control, Shift ↔ shift; everything else is dropped.
    static quint32 carbonModifiersFromFlags(Qt::KeyboardModifiers flags);
    static Qt::KeyboardModifiers flagsFromCarbonModifiers(quint32 carbonModifiers);

    // The name of a key code as shown to people ("A", "F5" after U+F860, "Super"); empty for a
    // code without an entry.
    static QString keyName(quint32 keyCode);
    // One text per key cap: Ctrl, Alt, Super, Shift as the mask has them, then the key name.
    QStringList keyCaps() const;
    // Ctrl, Alt, Shift, Super, then the key, joined with "+": the default history shortcut reads
    // "Shift+Super+A".
    QString shortcutText() const;

    friend bool operator==(const HotkeyConfig &, const HotkeyConfig &) = default;
};

} // namespace sw
