#pragma once

#include "core/ClipboardItem.h"
#include "quickactions/DetectedColor.h"
#include "quickactions/DetectedContentType.h"
#include "quickactions/JsonReformatter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class QRegularExpression;

namespace sw {

// Finds what a text item holds that a quick action can work on (colours, JSON, an e-mail address,
// a phone number, a file path, code) and makes the texts the actions copy. Static functions only.
// Main thread only: detect() keeps a process-wide cache.
class QuickActionAnalyzer
{
public:
    // Trimmed texts longer than this many UTF-16 code units are not analysed: they get no kinds.
    static constexpr qsizetype maximumTextLength = 1024 * 1024;
    // The detection cache keeps at most this many texts, of at most this many code units in all.
    static constexpr qsizetype cacheEntryLimit = 100;
    static constexpr qint64 cacheKeyLengthLimit = 4 * maximumTextLength;

    QuickActionAnalyzer() = delete;

    // The kinds found in a text item, in the order colour (hex, rgb(), hsl()), JSON, e-mail,
    // phone, file path, code; empty for other items and for blank or oversized text. Results
    // are cached by the trimmed text, so a file created later does not change a cached path.
    static DetectedContentTypes detect(const ClipboardItem &item);
    // Every distinct colour of a text: hex colours first, then rgb(), then hsl(), each colour
    // once under the text of its first occurrence in that order. Not cached.
    static QList<DetectedColor> detectColors(const QString &text);

    // "#" (optional) and six hexadecimal digits.
    static std::optional<ColorChannels> parseHex(QStringView text);
    // Hue in degrees, saturation and lightness 0 to 1; channels rounded half away from zero.
    static ColorChannels hslToRGB(double hue, double saturation, double lightness);
    // The matched texts of every non-overlapping match, left to right: capture group 1 when the
    // pattern has one, else the whole match.
    static QStringList allMatches(const QRegularExpression &pattern, const QString &text);

    // "#3366CC", "rgb(51, 102, 204)", "hsl(220, 60%, 50%)".
    static QString hexString(ColorChannels color);
    static QString rgbString(ColorChannels color);
    static QString hslString(ColorChannels color);

    // The JSON document rewritten, or nothing when the text is no document.
    static std::optional<QString> reserializeJSON(const QString &text,
                                                  JsonReformatter::Style style);
    // A JSON document with backslash, double quote, line feed, carriage return and tab escaped
    // for a string literal (no quotes added); nothing when the text is no document.
    static std::optional<QString> escapeForStringLiteral(const QString &text);
    // Removes the indentation (spaces and tabs) that every non-blank line shares. CR LF is one
    // line break; lines are joined with line feeds when anything is removed.
    static QString removeCommonIndentation(const QString &text);
    // The text without its leading and trailing blank lines; indentation stays.
    static QString withoutBlankEdgeLines(const QString &text);

    // "~" and "~/..." become the home folder, "~name/..." that user's home folder when the user
    // exists; everything else stays.
    static QString expandTilde(const QString &path);
    // The last component and the path without it; a trailing "/" is ignored, and a top-level
    // item's parent is "/".
    static QString lastPathComponent(const QString &path);
    static QString deletingLastPathComponent(const QString &path);

    // For tests and benchmarks.
    static void clearDetectionCache();
    static qsizetype cachedDetectionCount();
    static qint64 cachedDetectionLength();
};

} // namespace sw
