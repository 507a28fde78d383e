/*
 * Rewrites a text for display in two passes: keyNamesForPeople() handles the key names, then one
 * regular expression finds the platform words in its result. The expression and the replacements
 * both come from platformWords, so adding a word takes one new row. Replacements go into a
 * separate string and are not searched again.
 */
#include "ui/PeopleText.h"

#include <QRegularExpression>

namespace sw {
namespace {

struct PlatformWord
{
    QLatin1StringView written;
    QLatin1StringView shown;
};

const PlatformWord platformWords[] = {
    {QLatin1StringView("System Settings"), QLatin1StringView("Desktop Settings")},
    {QLatin1StringView("menu bar"), QLatin1StringView("system tray")},
    {QLatin1StringView("macOS"), QLatin1StringView("Linux")},
    {QLatin1StringView("Finder"), QLatin1StringView("Files")},
    {QLatin1StringView("iCloud"), QLatin1StringView("CouchDB")},
    {QLatin1StringView("iPhone"), QLatin1StringView("other computers")},
    {QLatin1StringView("Dock"), QLatin1StringView("taskbar")},
};

// A word ends where no letter, digit, mark or underscore goes on, so "Docker" and "iCloudKit"
// stay as written.
const QRegularExpression &platformWordPattern()
{
    static const QRegularExpression pattern = [] {
        QStringList words;
        for (const PlatformWord &word : platformWords)
            words.append(QRegularExpression::escape(QString(word.written)));
        // The lookarounds test the neighbouring characters without consuming them, so a match
        // covers the word alone and equals its written form in the table.
        return QRegularExpression(QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}_])(?:") +
                                      words.join(QLatin1Char('|')) +
                                      QStringLiteral(")(?![\\p{L}\\p{N}\\p{M}_])"),
                                  QRegularExpression::UseUnicodePropertiesOption);
    }();
    return pattern;
}

QString shownWord(QStringView written)
{
    for (const PlatformWord &word : platformWords) {
        if (written == word.written)
            return QString(word.shown);
    }
    return written.toString();
}

} // namespace

QString textForPeople(const QString &text, CommandKeyRole role)
{
    const QString keyed = keyNamesForPeople(text, role);
    QString result;
    // End of the last match within keyed. For "Open Finder now" it becomes 11 once "Open " and
    // "Files" are appended; the tail " now" follows after the loop.
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = platformWordPattern().globalMatch(keyed);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(keyed).mid(copied, match.capturedStart() - copied);
        result += shownWord(match.capturedView());
        copied = match.capturedEnd();
    }
    // A match is at least one word long, so zero means that nothing matched, even when a word
    // stands at the very start.
    if (copied == 0)
        return keyed;
    result += QStringView(keyed).mid(copied);
    return result;
}

} // namespace sw
