/*
 * Turns key codes and key symbols into text for people. carbonKeyName() maps a Carbon key code to
 * the text on its cap, keyNamesForPeople() replaces modifier symbols and the word "Cmd" inside
 * running text, and the spoken functions turn caps or shown keys into words for a screen reader.
 * spokenKeyName() holds the table of spoken names, which spokenShortcut() asks once per cap and
 * spokenKeys() per character. Both lookup tables are built on first use and not changed
 * afterwards.
 */
#include "ui/KeyNames.h"

#include <QHash>

namespace sw {
namespace {

constexpr char16_t Command = u'\u2318';
constexpr char16_t Control = u'\u2303';
constexpr char16_t Option = u'\u2325';
constexpr char16_t Shift = u'\u21E7';

bool isModifierSymbol(QChar c)
{
    return c == Command || c == Control || c == Option || c == Shift;
}

// Command alone depends on the role. Whatever is not Command, Control or Option becomes "Shift",
// so callers must pass a character that isModifierSymbol() accepts.
QString modifierName(QChar symbol, CommandKeyRole role)
{
    if (symbol == Command)
        return role == CommandKeyRole::GlobalHotKey ? QStringLiteral("Super")
                                                    : QStringLiteral("Ctrl");
    if (symbol == Control)
        return QStringLiteral("Ctrl");
    if (symbol == Option)
        return QStringLiteral("Alt");
    return QStringLiteral("Shift");
}

// Whether the character after a modifier symbol is a key it combines with ("⌘V", "⇧⌘A",
// "⌘⌫"), rather than the text going on ("(⌘, ⌃, or ⌥)", "hold ⌘ and", "⌘-click").
bool startsKey(const QString &text, qsizetype at)
{
    if (at >= text.size())
        return false;
    const QChar c = text.at(at);
    // A plus already written is not doubled: "⌘+C" gives "Ctrl+C", not "Ctrl++C".
    if (c.isSpace() || c == u'+')
        return false;
    // Punctuation that closes or joins text. Opening brackets are absent because they can be keys:
    // "⌘[" gives "Ctrl+[".
    static const QString separators = QStringLiteral(",.;:!?)]}-\u2014\u2013\u2026\"'\u2019\u201D");
    return !separators.contains(c);
}

// Positions outside the text count as no word character, so callers may ask about i - 1 at the
// start and i + 3 at the end.
bool isWordCharacter(const QString &text, qsizetype at)
{
    return at >= 0 && at < text.size() && text.at(at).isLetterOrNumber();
}

QHash<quint32, QString> buildKeyNames()
{
    QHash<quint32, QString> names;
    // The position in the string is the key code: 0 is A, 8 is C, 9 is V. Code 10 is not a letter
    // and follows with the symbols.
    const char *letters = "ASDFHGZXCV";
    for (quint32 code = 0; code < 10; ++code)
        names.insert(code, QString(QChar(letters[code])));
    const std::pair<quint32, char> moreLetters[] = {
        {11, 'B'}, {12, 'Q'}, {13, 'W'}, {14, 'E'}, {15, 'R'}, {16, 'Y'}, {17, 'T'}, {31, 'O'},
        {32, 'U'}, {34, 'I'}, {35, 'P'}, {37, 'L'}, {38, 'J'}, {40, 'K'}, {45, 'N'}, {46, 'M'}};
    for (const auto &[code, letter] : moreLetters)
        names.insert(code, QString(QChar(letter)));
    // Indexed by digit, since the codes do not run in digit order: 5 has code 23 and 6 has code
    // 22. The keypad codes skip 90, which is F20 below.
    const quint32 digits[] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    const quint32 keypadDigits[] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    for (int digit = 0; digit < 10; ++digit) {
        names.insert(digits[digit], QString::number(digit));
        names.insert(keypadDigits[digit], QString::number(digit));
    }
    // Several codes share a text, such as 24 and 81 for "=", so a name cannot be turned back into
    // one code.
    const std::pair<quint32, const char16_t *> symbols[] = {{24, u"="},
                                                            {81, u"="},
                                                            {27, u"-"},
                                                            {78, u"-"},
                                                            {30, u"]"},
                                                            {33, u"["},
                                                            {39, u"\""},
                                                            {41, u";"},
                                                            {42, u"\\"},
                                                            {43, u","},
                                                            {44, u"/"},
                                                            {75, u"/"},
                                                            {47, u"."},
                                                            {65, u"."},
                                                            {50, u"`"},
                                                            {10, u"\u00A7"},
                                                            {69, u"+"},
                                                            {67, u"\U0001D5D1"},
                                                            {36, u"\u21A9\uFE0E"},
                                                            {76, u"\u21A9\uFE0E"},
                                                            {48, u"\u21E5"},
                                                            {49, u"\u2423"},
                                                            {51, u"\u232B"},
                                                            {53, u"\u238B"},
                                                            {71, u"\u2327"},
                                                            {117, u"\u2326"},
                                                            {114, u"?\u20DD"},
                                                            {115, u"\u2196"},
                                                            {119, u"\u2198"},
                                                            {116, u"\u21DE"},
                                                            {121, u"\u21DF"},
                                                            {123, u"\u2190"},
                                                            {124, u"\u2192"},
                                                            {125, u"\u2193"},
                                                            {126, u"\u2191"},
                                                            {57, u"\u21EA"},
                                                            {63, u"fn"},
                                                            {72, u"\U0001F50A"},
                                                            {73, u"\U0001F509"},
                                                            {74, u"\U0001F507"},
                                                            {54, u"\u2318"},
                                                            {55, u"\u2318"},
                                                            {56, u"\u21E7"},
                                                            {60, u"\u21E7"},
                                                            {58, u"\u2325"},
                                                            {61, u"\u2325"},
                                                            {59, u"\u2303"},
                                                            {62, u"\u2303"}};
    for (const auto &[code, text] : symbols)
        names.insert(code, QString::fromUtf16(text));
    // Indexed by the key's number less one: entry 4 is 96, the code of F5.
    const quint32 functionKeys[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                    103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    for (int i = 0; i < 20; ++i) {
        // F1 to F9 get the lower mark and F10 to F20 the higher, so in plain text order F2 comes
        // before F10, which the bare names would reverse.
        const QChar prefix = i < 9 ? QChar(0xF860) : QChar(0xF861);
        names.insert(functionKeys[i], prefix + QStringLiteral("F") + QString::number(i + 1));
    }
    return names;
}

} // namespace

// Copies the text and swaps in names on the way. "⇧⌘A" for a global hot key becomes
// "Shift+Super+A", as startsKey() also accepts another modifier symbol as the next key. "(⌘, ⌃, or
// ⌥)" gets no plus and becomes "(Super, Ctrl, or Alt)".
QString keyNamesForPeople(const QString &text, CommandKeyRole role)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isModifierSymbol(c)) {
            out += modifierName(c, role);
            if (startsKey(text, i + 1))
                out += u'+';
            continue;
        }
        // Just the whole word counts: "Cmd+C" changes, "Cmds" does not. No plus is added after it,
        // so the text must bring its own.
        if (c == u'C' && text.mid(i, 3) == QLatin1String("Cmd") && !isWordCharacter(text, i - 1) &&
            !isWordCharacter(text, i + 3)) {
            out += modifierName(QChar(Command), role);
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

// Takes one whole cap. A cap without an entry, such as "A" or "Super", comes back as it is, apart
// from trimming and the function key mark: U+F860 followed by "F5" gives "F5".
QString spokenKeyName(const QString &cap)
{
    static const QHash<QString, QString> names = [] {
        // Return is listed with and without U+FE0E: carbonKeyName() gives it with the selector,
        // while spokenKeys() drops the selector and asks for the bare arrow.
        const std::pair<const char16_t *, const char *> table[] = {
            {u"`", "Grave accent"},
            {u"-", "Minus"},
            {u"=", "Equals"},
            {u"[", "Left bracket"},
            {u"]", "Right bracket"},
            {u"\"", "Quote"},
            {u"'", "Quote"},
            {u";", "Semicolon"},
            {u"\\", "Backslash"},
            {u",", "Comma"},
            {u"/", "Slash"},
            {u".", "Period"},
            {u"+", "Plus"},
            {u"\u00A7", "Section"},
            {u"\U0001D5D1", "Multiply"},
            {u"\u21A9\uFE0E", "Return"},
            {u"\u21A9", "Return"},
            {u"\u21E5", "Tab"},
            {u"\u2423", "Space"},
            {u"\u232B", "Backspace"},
            {u"\u238B", "Escape"},
            {u"\u2327", "Clear"},
            {u"\u2326", "Delete"},
            {u"?\u20DD", "Help"},
            {u"\u2196", "Home"},
            {u"\u2198", "End"},
            {u"\u21DE", "Page Up"},
            {u"\u21DF", "Page Down"},
            {u"\u2190", "Left Arrow"},
            {u"\u2192", "Right Arrow"},
            {u"\u2193", "Down Arrow"},
            {u"\u2191", "Up Arrow"},
            {u"\u21EA", "Caps Lock"},
            {u"fn", "Fn"},
            {u"\U0001F50A", "Volume Up"},
            {u"\U0001F509", "Volume Down"},
            {u"\U0001F507", "Mute"},
        };
        QHash<QString, QString> hash;
        for (const auto &[symbol, name] : table)
            hash.insert(QString::fromUtf16(symbol), QString::fromLatin1(name));
        return hash;
    }();
    QString key = cap.trimmed();
    // Function keys carry a private-use mark first, which only sorts them.
    if (!key.isEmpty() && key.front().category() == QChar::Other_PrivateUse)
        key.remove(0, 1);
    return names.value(key, key);
}

// Works one character at a time: "Ctrl+↩" gives "Ctrl+Return", "1–9" gives "1 to 9" and "↑↓" gives
// "Up Arrow Down Arrow".
QString spokenKeys(const QString &shown)
{
    QString out;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        // A dash between two keys spans a range of them.
        if (c == u'\u2013') {
            out += QStringLiteral(" to ");
            continue;
        }
        // This variation selector just asks for the text look of the character before it, so it is
        // not read.
        if (c == u'\uFE0E')
            continue;
        // Plus and comma separate keys here, so they stay as they are although the table has names
        // for them.
        const QString name = c.isLetterOrNumber() || c.isSpace() || c == u'+' || c == u','
                                 ? QString(c)
                                 : spokenKeyName(QString(c));
        if (name.size() == 1) {
            out += name;
            continue;
        }
        // A named key stands apart from a key written directly before or after it.
        if (!out.isEmpty() && !out.back().isSpace() && out.back() != u'+')
            out += u' ';
        out += name;
        const QChar next = i + 1 < shown.size() ? shown.at(i + 1) : QChar();
        if (!next.isNull() && !next.isSpace() && next != u'+' && next != u',' && next != u'\uFE0E')
            out += u' ';
    }
    return out;
}

// Each cap is a key, so unlike in spokenKeys() a plus gets its name: the caps "Ctrl" and "+" give
// "Ctrl+Plus".
QString spokenShortcut(const QStringList &caps)
{
    QStringList spoken;
    for (const QString &cap : caps)
        spoken.append(spokenKeyName(cap));
    return spoken.join(u'+');
}

// An unknown code gives an empty string, on which HotkeyRecorder::capture() refuses the key. Code
// 0 is the letter A, so 0 does not mean that there is no key.
QString carbonKeyName(quint32 keyCode)
{
    static const QHash<quint32, QString> names = buildKeyNames();
    return names.value(keyCode);
}

} // namespace sw
