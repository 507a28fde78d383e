#include "platform/KeyCodes.h"

namespace sw {
namespace {

struct KeyPosition
{
    std::string_view xkbName;
    quint32 carbonKeyCode;
};

// Rows of a PC keyboard against the US-ANSI Carbon codes. Where a position has several names
// (evdev and older keycode sets, Japanese and Korean keys), the first row of a code is the name
// used to find its X key code.
constexpr KeyPosition Positions[] = {
    // Letters.
    {"AC01", 0},
    {"AC02", 1},
    {"AC03", 2},
    {"AC04", 3},
    {"AC06", 4},
    {"AC05", 5},
    {"AB01", 6},
    {"AB02", 7},
    {"AB03", 8},
    {"AB04", 9},
    {"AB05", 11},
    {"AD01", 12},
    {"AD02", 13},
    {"AD03", 14},
    {"AD04", 15},
    {"AD06", 16},
    {"AD05", 17},
    {"AD09", 31},
    {"AD07", 32},
    {"AD08", 34},
    {"AD10", 35},
    {"AC09", 37},
    {"AC07", 38},
    {"AC08", 40},
    {"AB06", 45},
    {"AB07", 46},
    // Digit row.
    {"AE01", 18},
    {"AE02", 19},
    {"AE03", 20},
    {"AE04", 21},
    {"AE06", 22},
    {"AE05", 23},
    {"AE12", 24},
    {"AE09", 25},
    {"AE07", 26},
    {"AE11", 27},
    {"AE08", 28},
    {"AE10", 29},
    // Punctuation.
    {"AD12", 30},
    {"AD11", 33},
    {"AC11", 39},
    {"AC10", 41},
    {"BKSL", 42},
    {"AC12", 42},
    {"AB08", 43},
    {"AB10", 44},
    {"AB09", 47},
    {"TLDE", 50},
    {"HZTG", 50},
    {"LSGT", 10},
    // Editing and whitespace.
    {"RTRN", 36},
    {"TAB", 48},
    {"SPCE", 49},
    {"BKSP", 51},
    {"ESC", 53},
    {"ESCP", 53},
    {"DELE", 117},
    {"INS", 114},
    {"HELP", 114},
    {"HOME", 115},
    {"END", 119},
    {"PGUP", 116},
    {"PGDN", 121},
    {"LEFT", 123},
    {"RGHT", 124},
    {"DOWN", 125},
    {"UP", 126},
    // Modifiers (a PC keyboard's Super keys sit where the command keys are).
    {"RWIN", 54},
    {"RMTA", 54},
    {"LWIN", 55},
    {"LMTA", 55},
    {"LFSH", 56},
    {"CAPS", 57},
    {"LALT", 58},
    {"LCTL", 59},
    {"RTSH", 60},
    {"RALT", 61},
    {"RCTL", 62},
    {"COMP", 110},
    {"MENU", 110},
    // Function keys.
    {"FK01", 122},
    {"FK02", 120},
    {"FK03", 99},
    {"FK04", 118},
    {"FK05", 96},
    {"FK06", 97},
    {"FK07", 98},
    {"FK08", 100},
    {"FK09", 101},
    {"FK10", 109},
    {"FK11", 103},
    {"FK12", 111},
    {"FK13", 105},
    {"FK14", 107},
    {"FK15", 113},
    {"FK16", 106},
    {"FK17", 64},
    {"FK18", 79},
    {"FK19", 80},
    {"FK20", 90},
    // Keypad (Clear sits where a PC keyboard has Num Lock).
    {"KP0", 82},
    {"KP1", 83},
    {"KP2", 84},
    {"KP3", 85},
    {"KP4", 86},
    {"KP5", 87},
    {"KP6", 88},
    {"KP7", 89},
    {"KP8", 91},
    {"KP9", 92},
    {"KPDL", 65},
    {"KPMU", 67},
    {"KPAD", 69},
    {"NMLK", 71},
    {"KPDV", 75},
    {"KPEN", 76},
    {"KPSU", 78},
    {"KPEQ", 81},
    // Volume.
    {"VOL+", 72},
    {"VOL-", 73},
    {"MUTE", 74},
    // Japanese keyboards: Yen, Ro, keypad comma, and the keys beside the space bar.
    {"AE13", 93},
    {"AB11", 94},
    {"I129", 95},
    {"JPCM", 95},
    {"MUHE", 102},
    {"HJCV", 102},
    {"HENK", 104},
    {"HNGL", 104},
};

} // namespace

std::optional<quint32> carbonKeyCodeForXkbName(std::string_view name)
{
    for (const KeyPosition &position : Positions) {
        if (position.xkbName == name)
            return position.carbonKeyCode;
    }
    return std::nullopt;
}

QList<QByteArray> xkbNamesForCarbonKeyCode(quint32 keyCode)
{
    QList<QByteArray> names;
    for (const KeyPosition &position : Positions) {
        if (position.carbonKeyCode == keyCode)
            names.append(QByteArray(position.xkbName.data(), qsizetype(position.xkbName.size())));
    }
    return names;
}

} // namespace sw
