#pragma once

#include "ui/HighlightedCode.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringView>

#include <memory>

namespace sw {

// Decides whether a text looks like source code and colours its keywords, numbers, string
// literals and comments. One keyword set serves every language; no language is guessed.
// Static functions only, safe from any thread; font() needs a GUI application.
class SyntaxHighlighter
{
public:
    // Longest text, in UTF-16 code units, that highlight() colours.
    static constexpr qsizetype maximumLength = 50000;

    SyntaxHighlighter() = delete;

    // The coloured text when it is at most maximumLength long and looks like code, else null.
    // Both outcomes are remembered by text (40 results, 400 refusals), so asking again returns the
    // identical object, or null without testing again.
    static std::shared_ptr<const HighlightedCode> highlight(const QString &text);

    // The code test alone, uncached: at least two lines and a score of 4 from braces, brackets,
    // semicolons, arrows, comment signs, indentation and marker words.
    static bool looksLikeCode(QStringView text);

    // Colours any text, whatever it looks like; later token classes win over earlier ones
    // (keywords, numbers, strings, comments).
    static HighlightedCode colorize(const QString &text);

    static QColor color(HighlightedCode::Token token, ColorAppearance appearance);
    // The monospaced system font at 11 points (pixels), regular weight.
    static QFont font();

    // Entries held by the process-wide caches.
    static qsizetype cachedResultCount();
    static qsizetype declinedCount();
};

} // namespace sw
