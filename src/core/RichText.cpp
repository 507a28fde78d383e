#include "core/RichText.h"

#include "platform/richtext/RtfWriter.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <cmath>

namespace sw {

namespace {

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
    if (f.hasProperty(QTextFormat::FontPointSize) &&
        std::abs(f.fontPointSize() - defaults.pointSize) > 0.01)
        return true;
    if (f.hasProperty(QTextFormat::FontFamilies)) {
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

bool blockHasFormatting(const QTextBlock &block)
{
    if (block.textList())
        return true;
    const Qt::Alignment horizontal = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    return horizontal & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
}

} // namespace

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
    QByteArray rtf = richtext::RtfWriter::write(document, options);
    if (rtf.isEmpty())
        return std::nullopt;
    return rtf;
}

} // namespace sw
