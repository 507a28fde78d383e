/*
 * Converts a hotkey, held as a Carbon key code and modifier mask, between its stored, Qt and
 * readable forms. Reading a dictionary is all or nothing: both entries must be present and fit 32
 * bits, or the caller gets no value or its own fallback. Qt's Meta flag stands for command
 * throughout, and the two modifier conversions mirror each other. The readable forms come as
 * separate caps or as one string, each with its own modifier order.
 */
#include "ui/HotkeyConfig.h"

#include "platform/KeyCodes.h"
#include "ui/KeyNames.h"

#include <limits>

namespace sw {
namespace {

const QString KeyCodeKey = QStringLiteral("keyCode");
const QString ModifiersKey = QStringLiteral("modifiers");

constexpr QChar ControlSymbol(0x2303);
constexpr QChar OptionSymbol(0x2325);
constexpr QChar CommandSymbol(0x2318);
constexpr QChar ShiftSymbol(0x21E7);

HotkeyConfig shiftCommand(quint32 keyCode)
{
    return HotkeyConfig{
        keyCode, HotkeyConfig::carbonModifiersFromFlags(Qt::MetaModifier | Qt::ShiftModifier)};
}

bool fitsUInt32(qint64 value)
{
    // Checked in 64 bits before narrowing: 4294967295 passes, while 4294967296 would wrap to 0 and
    // -1 to 4294967295.
    return value >= 0 && value <= qint64(std::numeric_limits<quint32>::max());
}

} // namespace

const HotkeyConfig &HotkeyConfig::defaultHistory()
{
    // Built on the first call and kept until the program exits, so callers may hold on to the
    // reference.
    static const HotkeyConfig config = shiftCommand(CarbonKey::A);
    return config;
}

const HotkeyConfig &HotkeyConfig::defaultPasteStack()
{
    static const HotkeyConfig config = shiftCommand(CarbonKey::C);
    return config;
}

const HotkeyConfig &HotkeyConfig::defaultOCR()
{
    static const HotkeyConfig config = shiftCommand(CarbonKey::Grave);
    return config;
}

const HotkeyConfig &HotkeyConfig::defaultScreenshot()
{
    static const HotkeyConfig config = shiftCommand(CarbonKey::Digit4);
    return config;
}

const HotkeyConfig &HotkeyConfig::defaultFullscreenScreenshot()
{
    static const HotkeyConfig config = shiftCommand(CarbonKey::Digit3);
    return config;
}

std::optional<HotkeyConfig> HotkeyConfig::fromDictionary(const HotkeyDictionary &dictionary)
{
    // A missing entry is told apart from a stored 0, which is a valid number here.
    const auto keyCode = dictionary.constFind(KeyCodeKey);
    if (keyCode == dictionary.constEnd())
        return std::nullopt;
    const auto modifiers = dictionary.constFind(ModifiersKey);
    if (modifiers == dictionary.constEnd())
        return std::nullopt;
    if (!fitsUInt32(*keyCode) || !fitsUInt32(*modifiers))
        return std::nullopt;
    return HotkeyConfig{quint32(*keyCode), quint32(*modifiers)};
}

HotkeyConfig HotkeyConfig::fromDictionary(const HotkeyDictionary &dictionary,
                                          const HotkeyConfig &fallback)
{
    // The fallback replaces the whole hotkey: a good key code beside a bad modifier mask is not
    // kept.
    return fromDictionary(dictionary).value_or(fallback);
}

HotkeyDictionary HotkeyConfig::toDictionary() const
{
    return hotkeyDictionary(carbonKeyCode, carbonModifiers);
}

quint32 HotkeyConfig::carbonModifiersFromFlags(Qt::KeyboardModifiers flags)
{
    // Qt flags without a Carbon counterpart here, such as the keypad one, are dropped; no
    // modifiers at all give 0.
    quint32 mask = 0;
    if (flags & Qt::MetaModifier)
        mask |= CarbonModifier::Command;
    if (flags & Qt::AltModifier)
        mask |= CarbonModifier::Option;
    if (flags & Qt::ControlModifier)
        mask |= CarbonModifier::Control;
    if (flags & Qt::ShiftModifier)
        mask |= CarbonModifier::Shift;
    return mask;
}

Qt::KeyboardModifiers HotkeyConfig::flagsFromCarbonModifiers(quint32 carbonModifiers)
{
    // Only these four bits are read, so a mask with other bits does not survive a round trip
    // through the flags unchanged.
    Qt::KeyboardModifiers flags;
    if (carbonModifiers & CarbonModifier::Command)
        flags |= Qt::MetaModifier;
    if (carbonModifiers & CarbonModifier::Option)
        flags |= Qt::AltModifier;
    if (carbonModifiers & CarbonModifier::Control)
        flags |= Qt::ControlModifier;
    if (carbonModifiers & CarbonModifier::Shift)
        flags |= Qt::ShiftModifier;
    return flags;
}

QString HotkeyConfig::keyName(quint32 keyCode)
{
    return keyNamesForPeople(carbonKeyName(keyCode), CommandKeyRole::GlobalHotKey);
}

QStringList HotkeyConfig::keyCaps() const
{
    QStringList caps;
    const auto addCap = [&caps](QChar symbol) {
        caps.append(keyNamesForPeople(QString(symbol), CommandKeyRole::GlobalHotKey));
    };
    // The order of these checks is the order of the caps: control, option, command, shift, then
    // the key. Shift with command and A therefore gives the command cap first, then shift, then A.
    if (carbonModifiers & CarbonModifier::Control)
        addCap(ControlSymbol);
    if (carbonModifiers & CarbonModifier::Option)
        addCap(OptionSymbol);
    if (carbonModifiers & CarbonModifier::Command)
        addCap(CommandSymbol);
    if (carbonModifiers & CarbonModifier::Shift)
        addCap(ShiftSymbol);
    const QString key = keyName(carbonKeyCode);
    // A key without a name adds no empty cap, so the list may hold modifiers alone, or nothing.
    if (!key.isEmpty())
        caps.append(key);
    return caps;
}

QString HotkeyConfig::shortcutText() const
{
    // Through the event flags and back, as the recorder shows it; the written order puts shift
    // before command, unlike the caps.
    const Qt::KeyboardModifiers flags = flagsFromCarbonModifiers(carbonModifiers);
    QString symbols;
    if (flags & Qt::ControlModifier)
        symbols += ControlSymbol;
    if (flags & Qt::AltModifier)
        symbols += OptionSymbol;
    if (flags & Qt::ShiftModifier)
        symbols += ShiftSymbol;
    if (flags & Qt::MetaModifier)
        symbols += CommandSymbol;
    // Symbols and key name are translated together as one string, whereas keyCaps() translates
    // each piece by itself. An unnamed key leaves just the modifiers.
    return keyNamesForPeople(symbols + carbonKeyName(carbonKeyCode), CommandKeyRole::GlobalHotKey);
}

} // namespace sw
