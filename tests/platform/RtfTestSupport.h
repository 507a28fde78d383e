/*
 * Turns a QTextDocument into strings with a fixed notation. describe walks the blocks and puts
 * describeBlockFormat's result before the block's runs, each followed by what describeFormat says
 * of it, while formatOf applies describeFormat to one piece of text. Attributes are appended in a
 * fixed order, and that order is part of the notation because tests compare whole strings. A
 * property that these functions do not print can change without a test noticing.
 */
#pragma once

// Helpers shared by the RTF tests: a compact, canonical description of a document's look, so
// tests compare readable strings instead of QTextFormat internals. They give UTF-8
// std::string, which GoogleTest prints readably in failures.

#include "platform/richtext/RtfReader.h"

#include <QFile>
#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <string>

namespace sw::richtext::test {

// The directory macro has to expand to a string literal, since it is joined with the literal next
// to it. A file that cannot be opened gives an empty array instead of an error.
inline QByteArray readFixture(const QString &name)
{
    QFile file(QStringLiteral(STASHWELL_TEST_DATA "/rtf/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The attributes a reader or writer must keep, as "b i ul fg=#ff0000 ...", "" for plain.
inline QString describeFormat(const QTextCharFormat &f)
{
    QStringList parts;
    // Shows the first family and ignores any fallback families after it.
    const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        parts << QStringLiteral("font=") + families.first();
    if (f.hasProperty(QTextFormat::FontPointSize))
        parts << QStringLiteral("size=") + QString::number(f.fontPointSize());
    // Weights above Medium all count as bold, so DemiBold and Black read "b" too.
    if (f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() > QFont::Medium)
        parts << QStringLiteral("b");
    if (f.fontItalic())
        parts << QStringLiteral("i");
    // Indexed by the value of QTextCharFormat::UnderlineStyle, so the order must follow that enum:
    // 2 is a dashed line and 3 a dotted one.
    static const char *const Underlines[] = {"",          "ul",           "uldash", "uldot",
                                             "uldashdot", "uldashdotdot", "ulwave", "ulspellcheck"};
    // An explicit style wins. The plain underline flag counts as style 1 when no style is set, so
    // both ways of underlining read "ul".
    const int underline = f.hasProperty(QTextFormat::TextUnderlineStyle)
                              ? int(f.underlineStyle())
                              : (f.fontUnderline() ? 1 : 0);
    if (underline > 0 && underline < 8)
        parts << QLatin1String(Underlines[underline]);
    if (f.fontStrikeOut())
        parts << QStringLiteral("strike");
    // A brush without a style counts as no colour. name() gives #rrggbb, so transparency is not
    // shown.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        parts << QStringLiteral("fg=") + f.foreground().color().name();
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        parts << QStringLiteral("bg=") + f.background().color().name();
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        parts << QStringLiteral("super");
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        parts << QStringLiteral("sub");
    if (!f.anchorHref().isEmpty())
        parts << QStringLiteral("href=") + f.anchorHref();
    return parts.join(QLatin1Char(' '));
}

// Defaults print nothing: a left-aligned block without margins or list gives an empty string.
inline QString describeBlockFormat(const QTextBlock &block)
{
    QStringList parts;
    const QTextBlockFormat f = block.blockFormat();
    if (f.alignment() & Qt::AlignHCenter)
        parts << QStringLiteral("center");
    else if (f.alignment() & Qt::AlignJustify)
        parts << QStringLiteral("justify");
    else if (f.alignment() & Qt::AlignRight)
        parts << QStringLiteral("right");
    if (const QTextList *list = block.textList()) {
        static const char *const Styles[] = {"",      "disc",  "circle", "square", "decimal",
                                             "alpha", "ALPHA", "roman",  "ROMAN"};
        // Qt's built-in list styles are negative numbers, from -1 for a disc to -8 for upper-case
        // Roman. Negated, they index the table: ListDecimal is -4 and gives "decimal". Values
        // outside the table print "?".
        const int style = -int(list->format().style());
        // itemNumber counts from zero, so the first item is shown as #1.
        parts << QStringLiteral("list=%1/%2#%3")
                     .arg(QLatin1String(style > 0 && style < 9 ? Styles[style] : "?"))
                     .arg(list->format().indent())
                     .arg(list->itemNumber(block) + 1);
    }
    if (f.leftMargin() != 0)
        parts << QStringLiteral("left=") + QString::number(f.leftMargin());
    if (f.rightMargin() != 0)
        parts << QStringLiteral("right=") + QString::number(f.rightMargin());
    if (f.textIndent() != 0)
        parts << QStringLiteral("indent=") + QString::number(f.textIndent());
    if (f.topMargin() != 0)
        parts << QStringLiteral("before=") + QString::number(f.topMargin());
    if (f.bottomMargin() != 0)
        parts << QStringLiteral("after=") + QString::number(f.bottomMargin());
    return parts.join(QLatin1Char(' '));
}

// One line per block: "[block format] text<attributes>text<attributes>..."; adjacent fragments
// that describe the same are merged, so equal looks give equal strings.
inline std::string describe(const QTextDocument &document)
{
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line = QLatin1Char('[') + describeBlockFormat(block) + QLatin1Char(']');
        QString runText;
        QString runFormat;
        // Writes the collected text with the format it was collected under, so it has to run
        // before runFormat changes. With no text collected it adds nothing, which keeps a stray
        // "<>" out of the line's start.
        const auto flush = [&] {
            if (!runText.isEmpty())
                line += runText + QLatin1Char('<') + runFormat + QLatin1Char('>');
            runText.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString format = describeFormat(it.fragment().charFormat());
            if (format != runFormat)
                flush();
            runFormat = format;
            runText += it.fragment().text();
        }
        // The last run has no format change after it and would be lost without this call.
        flush();
        lines << line;
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

// The description of the characters of the first occurrence of text (which must lie in one
// run), or "(missing)".
inline std::string formatOf(const QTextDocument &document, const QString &text)
{
    // Offsets in the raw text are also cursor positions, as each block separator takes one
    // character in both.
    const qsizetype at = document.toRawText().indexOf(text);
    if (at < 0)
        return "(missing)";
    // QTextCursor wants a non-const document, but the cursor is used here for reading.
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    // charFormat describes the character before the cursor, hence the + 1. For a two-character
    // text found at 10, positions 11 and 12 give its first and last characters.
    cursor.setPosition(int(at) + 1);
    const QString first = describeFormat(cursor.charFormat());
    cursor.setPosition(int(at + text.size()));
    const QString last = describeFormat(cursor.charFormat());
    // Compares just the two ends, so a different format in the middle goes unseen.
    return (first == last ? first : first + QStringLiteral(" ... ") + last).toStdString();
}

inline std::string rawText(const QTextDocument &document)
{
    return document.toRawText().toStdString();
}

// The text the reader makes of rtf, or "(not read)".
inline std::string rawText(const QByteArray &rtf)
{
    // Owns the document, so it has to live until the string has been made.
    const RtfReadResult result = RtfReader::read(rtf);
    return result.ok() ? rawText(*result.document) : "(not read)";
}

// Paragraph and line separators both become "\n" here, and no-break spaces become ordinary spaces.
// Use rawText where that difference matters.
inline std::string plainText(const QTextDocument &document)
{
    return document.toPlainText().toStdString();
}

} // namespace sw::richtext::test
