/*
 * Decides whether edited text has formatting worth keeping, and converts documents between the
 * pixel sizes used on screen and the point sizes written to RTF. Both directions go through
 * convertSizes(), which moves the number from one property to the other. useScreenSizes() changes
 * the document it is given, while makeRTFData() works on a clone. The colours in RichTextDefaults
 * count as plain in hasRichFormatting() and are left out of the RTF by makeRTFData().
 */
#include "core/RichText.h"

#include "platform/richtext/RtfWriter.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <memory>

namespace sw {

namespace {

// Compares 8-bit RGBA, so a colour equal to a default one except for its alpha is a colour of its
// own.
bool isDefaultTextColor(const QColor &color, const RichTextDefaults &defaults)
{
    for (const QColor &c : defaults.textColors) {
        if (c.rgba() == color.rgba())
            return true;
    }
    return false;
}

bool fragmentHasFormatting(const QTextCharFormat &f, const RichTextDefaults &defaults)
{
    // Only properties the text actually sets count; a run without a font passes the font test.
    if (f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() > QFont::Normal)
        return true;
    if (f.hasProperty(QTextFormat::FontItalic) && f.fontItalic())
        return true;
    // The tolerance absorbs rounding: against a base of 13, a size of 13.005 is plain and 13.5 is
    // formatting.
    if (f.hasProperty(QTextFormat::FontPointSize) &&
        std::abs(f.fontPointSize() - defaults.pointSize) > 0.01)
        return true;
    // Pixels are held against the point size directly, as one pixel stands for one point here.
    if (f.hasProperty(QTextFormat::FontPixelSize) &&
        std::abs(f.property(QTextFormat::FontPixelSize).toDouble() - defaults.pointSize) > 0.01)
        return true;
    if (f.hasProperty(QTextFormat::FontFamilies)) {
        // Only the first family is compared, so differing fallbacks do not count. An empty list
        // gives an empty name, which differs from any real default family.
        const QStringList families = f.fontFamilies().toStringList();
        const QString family = families.isEmpty() ? QString() : families.first();
        if (family != defaults.family)
            return true;
    }
    if ((f.hasProperty(QTextFormat::TextUnderlineStyle) &&
         f.underlineStyle() != QTextCharFormat::NoUnderline) ||
        (f.hasProperty(QTextFormat::FontUnderline) && f.fontUnderline()))
        return true;
    if (f.hasProperty(QTextFormat::FontStrikeOut) && f.fontStrikeOut())
        return true;
    if (f.isAnchor() || !f.anchorHref().isEmpty())
        return true;
    // The presence of the property is enough here, whatever the brush is.
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        return true;
    if (f.hasProperty(QTextFormat::TextVerticalAlignment) &&
        (f.verticalAlignment() == QTextCharFormat::AlignSuperScript ||
         f.verticalAlignment() == QTextCharFormat::AlignSubScript))
        return true;
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush &&
        !isDefaultTextColor(f.foreground().color(), defaults))
        return true;
    return false;
}

// Gives every run its size under one property, keeping the number (a point is a
// device-independent pixel); a run without a size gets `unsized` when it is above 0.
void convertSizes(QTextDocument &document, QTextFormat::Property from, QTextFormat::Property to,
                  double unsized = 0)
{
    struct Change
    {
        int start;
        int length;
        QTextCharFormat format;
    };
    // Changes are gathered first and applied afterwards, because setting a format can split or
    // merge fragments under the iterator. The positions stay valid, since formats do not alter the
    // text's length.
    QList<Change> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            double size = 0;
            // A size under `from` wins even when the run has both. A run that has only `to` keeps
            // 0 here and is skipped below, so it stays as it is.
            if (format.hasProperty(from))
                size = format.property(from).toDouble();
            else if (!format.hasProperty(to))
                size = unsized;
            if (size <= 0)
                continue;
            format.clearProperty(from);
            // Qt's pixel sizes are whole numbers: 10.5 points become 11 pixels, and 0.3 is raised
            // to 1 because a font cannot have 0 pixels.
            if (to == QTextFormat::FontPixelSize)
                format.setProperty(to, std::max(1, qRound(size)));
            else
                format.setProperty(to, size);
            changes.append({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(&document);
    for (const Change &change : std::as_const(changes)) {
        cursor.setPosition(change.start);
        cursor.setPosition(change.start + change.length, QTextCursor::KeepAnchor);
        // Replaces the whole format; merging would leave the cleared `from` property in place.
        cursor.setCharFormat(change.format);
    }
}

bool blockHasFormatting(const QTextBlock &block)
{
    if (block.textList())
        return true;
    const Qt::Alignment horizontal = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    return horizontal & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
}

} // namespace

QFont richTextBaseFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(RichTextBaseSize);
    return font;
}

void useScreenSizes(QTextDocument &document)
{
    document.setDefaultFont(richTextBaseFont());
    // No `unsized` is passed, so runs without a size stay that way and follow the default font set
    // above.
    convertSizes(document, QTextFormat::FontPointSize, QTextFormat::FontPixelSize);
}

RichTextDefaults RichTextDefaults::fromApplication()
{
    RichTextDefaults d;
    d.family = QGuiApplication::font().family();
    const QPalette palette = QGuiApplication::palette();
    d.textColors = {palette.color(QPalette::WindowText), palette.color(QPalette::Text),
                    palette.color(QPalette::ButtonText)};
    return d;
}

bool hasRichFormatting(const QTextDocument &document, const RichTextDefaults &defaults)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Checked apart from the fragments, so an empty list item counts although it has no text
        // to look at.
        if (blockHasFormatting(block))
            return true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragmentHasFormatting(fragment.charFormat(), defaults))
                return true;
        }
    }
    return false;
}

std::optional<QByteArray> makeRTFData(const QTextDocument &document,
                                      const RichTextDefaults &defaults)
{
    richtext::RtfWriteOptions options;
    for (const QColor &color : defaults.textColors)
        options.omitForeground(color);
    // Written in points, every run with its size: text without one is written at the base
    // size, since another reader (and a \plain) would fall back to 12 points.
    std::unique_ptr<QTextDocument> copy(document.clone());
    QFont base = document.defaultFont();
    base.setPointSizeF(defaults.pointSize);
    copy->setDefaultFont(base);
    // A run of 18 pixels becomes 18 points, one without a size gets defaults.pointSize, and one
    // already in points is left alone.
    convertSizes(*copy, QTextFormat::FontPixelSize, QTextFormat::FontPointSize, defaults.pointSize);
    QByteArray rtf = richtext::RtfWriter::write(*copy, options);
    if (rtf.isEmpty())
        return std::nullopt;
    return rtf;
}

} // namespace sw
