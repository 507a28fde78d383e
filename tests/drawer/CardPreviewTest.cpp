/*
 * Tests what the drawer's cards show: badges and colours, wrapped plain, code and rich text, file
 * and image thumbnails, audio tiles and links. Most tests build a preview widget directly, give it
 * a size or palette and read back its lines, document or picture, without a full drawer. Tables
 * pair an input with the expected result, often right at a limit such as eight lines or a
 * luminance of 0.6. Several tests change a widget that has already been filled, because a stale
 * wrap, colour or document would not show in a new one.
 */
#include "core/ImageStore.h"
#include "core/ItemImages.h"
#include "core/LinkImageStore.h"
#include "drawer/cards/CardSymbols.h"
#include "drawer/cards/CardTexts.h"
#include "drawer/previews/AudioFileThumbnailView.h"
#include "drawer/previews/ClipThumbnailView.h"
#include "drawer/previews/FileImageThumbnailView.h"
#include "drawer/previews/LinkCardPreview.h"
#include "drawer/previews/RichTextCardPreview.h"
#include "drawer/previews/TextCardPreview.h"
#include "ui/SymbolIcon.h"
#include "ui/SyntaxHighlighter.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

#include <string_view>

#include <sys/stat.h>

namespace sw {
namespace {

using Type = ClipboardItem::ClipboardType;
const QChar ellipsis(0x2026);

ClipboardItem textItem(const QString &content, ContentTags tags = {})
{
    ClipboardItem item;
    item.type = Type::Text;
    item.content = content;
    item.detectedTags = tags;
    return item;
}

// There is no line break after the last line, so the text has exactly count lines.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines.join(QLatin1Char('\n'));
}

// File rows show the file type's icon from the icon theme, also without a desktop session
// (whose platform theme would name one): a picture is not drawn as a plain document.
TEST(CardPreviewTest, FileRowsUseTheFileTypesThemeIcon)
{
    // Either name will do, the exact type's or the generic one for its family. The test creates
    // none of these files, so the type has to come from the file name.
    const struct
    {
        const char *path;
        QStringList names;
    } rows[] = {
        {"/tmp/photo.png", {u"image-png"_qs, u"image-x-generic"_qs}},
        {"/tmp/report.pdf", {u"application-pdf"_qs, u"x-office-document"_qs}},
        {"/tmp/notes.txt", {u"text-plain"_qs, u"text-x-generic"_qs}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        const QIcon icon =
            CardSymbols::fileIcon(QUrl::fromLocalFile(QString::fromLatin1(row.path)));
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(row.names.contains(icon.name())) << icon.name().toStdString();
    }
}

TEST(CardPreviewTest, ColourTextIsBlackAboveSixTenthsLuminance)
{
    struct Row
    {
        const char *colour;
        bool black;
    };
    // The weights are 0.299, 0.587 and 0.114. For #0BDFA5, with 11, 223 and 165, that gives 3.289
    // + 130.901 + 18.81 = 153, and 153 / 255 = 0.6, which must still get white text despite
    // rounding. #9A9A9A gives 154 / 255, about 0.604, and gets black.
    const Row rows[] = {
        {"#FFFF00", true},  // 0.886
        {"#0000FF", false}, // 0.114
        {"#999999", false}, // exactly 0.6
        {"#0BDFA5", false}, // exactly 0.6, a hair above in floating point
        {"#9A9A9A", true},
    };
    for (const Row &row : rows) {
        const auto rgb =
            CardTexts::itemColor(textItem(QString::fromLatin1(row.colour), {ContentTag::Color}));
        // Has to stop the test here, since the colour is dereferenced on the next line.
        ASSERT_TRUE(rgb) << row.colour;
        EXPECT_EQ(CardTexts::textColorOn(*rgb),
                  row.black ? QColor::fromRgbF(0, 0, 0, 0.85f) : QColor::fromRgbF(1, 1, 1, 0.95f))
            << row.colour;
    }
}

TEST(CardPreviewTest, CharactersAreGraphemeClusters)
{
    struct Row
    {
        QString text;
        QString count;
    };
    // In the second row CR LF is one character while a lone CR or LF is one each: a, CR LF, b, CR,
    // c, LF make 6. A letter with a combining accent, a family joined by zero-width joiners and a
    // flag made of two code points count as one each.
    const Row rows[] = {
        {u"plain"_qs, u"5"_qs},
        {u"a\r\nb\rc\n"_qs, u"6"_qs},
        {u"e\u0301t\u00E9"_qs, u"3"_qs},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467 ok"_qs, u"4"_qs},
        {u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"_qs, u"2"_qs},
    };
    for (const Row &row : rows)
        EXPECT_EQ(CardTexts::cornerBadgeText(textItem(row.text), std::nullopt), row.count)
            << row.text.toStdString();
}

// The cut looks only at the beginning of a long text, yet a character that runs far past the
// first 1,500 units is kept whole.
TEST(CardPreviewTest, CutKeepsCharactersWholeInHugeText)
{
    // The b is the 1,500th character, and its 2,000 accents belong to it. The cut therefore falls
    // after 1,499 + 2,001 = 3,500 units and drops just the four letters behind it.
    const QString longCluster = QString(1499, u'a') + u'b' + QString(2000, QChar(0x0301));
    EXPECT_EQ(CardTexts::previewText(longCluster + u"cdef"_qs), longCluster);

    const QString huge = u"word "_qs.repeated(1'000'000);
    // The words are five units long, so the 1,500th character is a space. It is trimmed from the
    // end, which leaves 1,499.
    EXPECT_EQ(CardTexts::previewText(huge), huge.left(1499));
    // The badge counts the whole text, not the part kept for the preview: 1,000,000 × 5.
    EXPECT_EQ(CardTexts::cornerBadgeText(textItem(huge), std::nullopt), u"5000000"_qs);
    ClipboardItem item = textItem(huge);
    // The spoken description has its own, shorter limit of 140 characters and keeps the space that
    // falls on its end.
    EXPECT_EQ(CardTexts::accessibilityDescription(item, std::nullopt),
              u"Text, "_qs + huge.left(140));
}

TEST(CardPreviewTest, PlainTextKeepsEightLinesEndingInEllipsis)
{
    QFont font;
    font.setPixelSize(13);
    struct Row
    {
        const char *name;
        QString text;
        int maximum;
        qsizetype lines;
        bool elided;
    };
    // The ellipsis marks text that was left out, so eight lines in a space for eight end without
    // one. The 400 letters have no space to break at and have to be split inside the word.
    const Row rows[] = {
        {"ten lines", numberedLines(10), 8, 8, true},
        {"eight lines", numberedLines(8), 8, 8, false},
        {"three lines", numberedLines(3), 8, 3, false},
        {"CR LF ends one line", u"a\r\nb\r\nc"_qs, 8, 3, false},
        {"a word longer than a line wraps inside", QString(400, u'x'), 8, 8, true},
        {"colour text takes two lines", numberedLines(3), 2, 2, true},
    };
    for (const Row &row : rows) {
        const QStringList lines = TextCardPreview::wrapLines(row.text, font, 150, row.maximum);
        EXPECT_EQ(lines.size(), row.lines) << row.name;
        // Stops the test before last() is called on an empty list, which is not allowed.
        ASSERT_FALSE(lines.isEmpty()) << row.name;
        EXPECT_EQ(lines.last().endsWith(ellipsis), row.elided) << row.name;
        // The half pixel allows for fractional glyph widths. The added ellipsis has to fit within
        // the width too.
        for (const QString &line : lines)
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), 150.5) << row.name;
    }
}

TEST(CardPreviewTest, CodeWithoutHighlightingIsPlainTextOfEightLines)
{
    // Three lines repeated five times make fifteen, well over the limit, so the preview has to
    // shorten them.
    const QString code = u"int f() {\n    return 0;\n}\n"_qs.repeated(5);
    // The second argument turns highlighting off. With true, as in the next test, the same kind of
    // item becomes the code variant.
    TextCardPreview plain(textItem(code), false, nullptr);
    plain.resize(200, 200);
    EXPECT_EQ(plain.variant(), TextCardPreview::Variant::Plain);
    EXPECT_EQ(plain.visibleLines().size(), TextCardPreview::plainMaximumLines);
    EXPECT_TRUE(plain.visibleLines().last().endsWith(ellipsis));
}

// Gives the text colour of the first letter of word, which has to occur in the document.
QColor colourOf(const QTextDocument &document, const QString &word)
{
    QTextCursor cursor = document.find(word);
    QTextCursor inside(cursor);
    // A cursor reports the format of the character before it, so it has to stand one position past
    // the start to describe the word's first letter.
    inside.setPosition(cursor.selectionStart() + 1);
    return inside.charFormat().foreground().color();
}

TEST(CardPreviewTest, CodeColoursFollowLightAndDark)
{
    const QString code = u"let a = 1;\nlet b = 2;"_qs;
    TextCardPreview preview(textItem(code), true, nullptr);
    ASSERT_EQ(preview.variant(), TextCardPreview::Variant::Code);
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, Qt::white);
    for (const auto &[palette, appearance] :
         {std::pair{light, ColorAppearance::Light}, std::pair{dark, ColorAppearance::Dark}}) {
        // The same widget goes through both palettes, so the colours of a document already laid
        // out have to be replaced, not just chosen once when it is built.
        preview.setPalette(palette);
        // Guards the comparison below: if the palette were not recognised as light or dark as
        // intended, the expected colour would be the wrong one.
        ASSERT_EQ(Palette::appearanceOf(preview.palette()), appearance);
        EXPECT_EQ(colourOf(*preview.richView()->document(), u"let"_qs),
                  SyntaxHighlighter::color(HighlightedCode::Token::Keyword, appearance));
    }
}

// Fixes the size in pixels, so the number of lines does not depend on the screen's resolution or
// the default font size.
std::shared_ptr<const QTextDocument> document(const QString &text)
{
    auto document = std::make_shared<QTextDocument>();
    QFont font;
    font.setPixelSize(12);
    document->setDefaultFont(font);
    document->setPlainText(text);
    return document;
}

TEST(CardPreviewTest, RichTextShowsEightLinesTheLastEndingInEllipsis)
{
    struct Row
    {
        const char *name;
        QString text;
        int lines;
        bool truncated;
    };
    // Three short lines, then one paragraph four times as long as the view will copy. The view has
    // to fill its eight lines from a part of it and still report that text is missing.
    const QString huge =
        numberedLines(3) + u"\n"_qs + QString(RichTextCardPreview::copiedCharacters * 4, u'w');
    // The break at the end of the third row opens an empty ninth paragraph. It must not count as a
    // line, nor as text cut off.
    const Row rows[] = {
        {"twelve paragraphs", numberedLines(12), 8, true},
        {"three paragraphs", numberedLines(3), 3, false},
        {"eight and a final break", numberedLines(8) + u"\n"_qs, 8, false},
        {"a huge paragraph", huge, 8, true},
    };
    for (const Row &row : rows) {
        RichTextCardPreview view;
        view.resize(180, 400);
        view.setDocument(document(row.text));
        EXPECT_EQ(view.visibleLineCount(), row.lines) << row.name;
        EXPECT_EQ(view.isTruncated(), row.truncated) << row.name;
        // The view works on a copy limited in length, so a huge document does not slow down the
        // card.
        EXPECT_LE(view.plainText().size(), RichTextCardPreview::copiedCharacters) << row.name;
        EXPECT_FALSE(view.grab().isNull()) << row.name;
        view.resize(1, 40); // a sliver of width still draws
        (void)view.grab();
    }
}

// A short card (the search mode's, under the filter row) shows only the lines that fit whole,
// the last one ending in "…", for plain and for rich text alike: none is cut through at the
// bottom, where the corner badge sits.
TEST(CardPreviewTest, ShortCardsShowOnlyWholeLines)
{
    TextCardPreview plain(textItem(numberedLines(12)), false, nullptr);
    plain.resize(200, 100);
    const QStringList lines = plain.visibleLines();
    QFont font;
    font.setPixelSize(13);
    const qreal spacing = QFontMetricsF(font).lineSpacing();
    // An empty or one-line result would meet the upper bounds below as well, so it is ruled out
    // first.
    ASSERT_GE(lines.size(), 2);
    EXPECT_LT(lines.size(), TextCardPreview::plainMaximumLines);
    // Margins of 10 pixels at top and bottom leave 80 of the 100. With a line spacing of 15, for
    // example, five lines take 75 and a sixth would be cut through.
    EXPECT_LE(lines.size() * spacing, 100 - 2 * 10 + 0.5);
    EXPECT_TRUE(lines.last().endsWith(ellipsis));

    RichTextCardPreview rich;
    rich.resize(180, 80);
    rich.setDocument(document(numberedLines(12)));
    // Here the height is the limit, not the maximum of eight lines, and the lines left out still
    // have to be reported as truncation.
    EXPECT_GE(rich.visibleLineCount(), 2);
    EXPECT_LT(rich.visibleLineCount(), 8);
    EXPECT_TRUE(rich.isTruncated());
}

// A card painted again after its size or the application's font changed shows what a new card
// would: no lines kept from the earlier wrap run past the edge or leave rows empty.
TEST(CardPreviewTest, CardRewrapsWhenItsSizeOrFontChanges)
{
    const QFont applicationFont = QApplication::font();
    // The application font is shared by all tests in the process. The guard puts it back even when
    // an ASSERT leaves the test early.
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(applicationFont); });
    // The sentence repeated six times is one long paragraph that has to wrap, in two scripts. The
    // ten short lines after it fill the tall sizes.
    const ClipboardItem item =
        textItem(u"Die Ma\u00DFe \u00FCberschreiten das \u00DCbliche, \u043D\u043E "
                 u"\u0442\u0435\u043A\u0441\u0442 \u0438\u0434\u0451\u0442 "_qs.repeated(6) +
                 u"\n"_qs + numberedLines(10));
    // One widget lives through all the steps, so whatever it keeps from an earlier wrap is carried
    // into the next.
    TextCardPreview preview(item, false, nullptr);
    struct Step
    {
        const char *name;
        QSize size;
        const char *family;
    };
    // After the first step each one changes a single thing, width, height or font, so a failure
    // names the change that was missed.
    const Step steps[] = {
        {"short", QSize(200, 100), "DejaVu Sans"},
        {"taller", QSize(200, 400), "DejaVu Sans"},
        {"narrower", QSize(60, 400), "DejaVu Sans"},
        {"wider font", QSize(60, 400), "DejaVu Sans Mono"},
        {"wider again", QSize(240, 400), "DejaVu Sans Mono"},
        {"narrower font", QSize(240, 400), "DejaVu Sans"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        QFont family = applicationFont;
        family.setFamilies({QString::fromLatin1(step.family)});
        QApplication::setFont(family);
        preview.resize(step.size);
        (void)preview.grab();
        // Built after the font was set and given the same size, so its lines are what the old
        // widget has to match.
        TextCardPreview fresh(item, false, nullptr);
        fresh.resize(step.size);
        const QStringList lines = preview.visibleLines();
        EXPECT_EQ(lines.join(u'|').toStdString(), fresh.visibleLines().join(u'|').toStdString());

        QFont font = family;
        font.setPixelSize(13);
        const QFontMetricsF metrics(font);
        // The preview keeps 10 pixels free on each side: a card 60 wide leaves 40 for text.
        const QRectF area = QRectF(QPointF(), step.size).adjusted(10, 10, -10, -10);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size() * metrics.lineSpacing(), area.height() + 0.5);
        // The space that ends a wrapped line hangs past the edge, as in any wrapped text.
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), area.width() + 0.5)
                << line.toStdString();
    }
}

TEST(CardPreviewTest, SameRichTextLeavesTheViewUntouched)
{
    RichTextCardPreview view;
    const auto text = document(u"styled"_qs);
    view.setDocument(text);
    const QTextDocument *shown = view.document();
    // Setting the same document again must keep the view's own copy, so the address stays the same
    // and the work of laying it out is not repeated.
    view.setDocument(text);
    EXPECT_EQ(view.document(), shown);
    view.setDocument(document(u"other"_qs));
    EXPECT_EQ(view.plainText(), u"other");
}

TEST(CardPreviewTest, RichTextPointsAreDrawnAsPixels)
{
    auto source = std::make_shared<QTextDocument>();
    QFont base;
    base.setPointSizeF(12);
    source->setDefaultFont(base);
    QTextCursor cursor(source.get());
    cursor.insertText(u"body "_qs);
    QTextCharFormat heading;
    heading.setFontPointSize(24);
    cursor.insertText(u"heading"_qs, heading);
    RichTextCardPreview view;
    view.setDocument(source);
    // The number is taken over unchanged, 12 points to 12 pixels, with no conversion by screen
    // resolution.
    EXPECT_EQ(view.document()->defaultFont().pixelSize(), 12);
    // QTextCursor wants a document it may change. The cast is harmless here because the cursor is
    // used for reading.
    QTextCursor inside(const_cast<QTextDocument *>(view.document()));
    // The first word and its space take positions 0 to 4, so position 7 lies inside the heading
    // and reports the format of its second letter.
    inside.setPosition(7);
    EXPECT_EQ(inside.charFormat().font().pixelSize(), 24);
}

TEST(CardPreviewTest, RichTextColoursTurnOverOnADarkPalette)
{
    auto source = std::make_shared<QTextDocument>();
    QTextCursor cursor(source.get());
    // One word in explicit black, one in explicit pale grey and one with no colour of its own.
    for (const char *name : {"black", "pale", "plain"}) {
        QTextCharFormat format;
        // A string_view compares the letters. Comparing the plain pointers would depend on whether
        // the compiler merges equal literals.
        if (name == std::string_view("black"))
            format.setForeground(QColor(0, 0, 0));
        else if (name == std::string_view("pale"))
            format.setForeground(QColor(0xEE, 0xEE, 0xEE));
        cursor.insertText(QString::fromLatin1(name) + u' ', format);
    }
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    RichTextCardPreview view;
    view.setAdaptsColors(true);
    view.setDocument(source);
    EXPECT_EQ(colourOf(*view.document(), u"black"_qs), QColor(0, 0, 0));
    // The document is already set, so the view has to recolour what it shows when the palette
    // changes.
    view.setPalette(dark);
    EXPECT_EQ(colourOf(*view.document(), u"black"_qs).rgb(), QColor(Qt::white).rgb());
    // Greys are turned over: 0xEE is 238, and 255 - 238 = 17, which is 0x11.
    EXPECT_EQ(colourOf(*view.document(), u"pale"_qs).rgb(), QColor(0x11, 0x11, 0x11).rgb());
    QTextCursor plain = view.document()->find(u"plain"_qs);
    // Text without a colour of its own must stay without one, so that it follows the palette.
    EXPECT_FALSE(plain.charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

TEST(CardPreviewTest, FileThumbnailIsCappedAndUnreadableFilesGiveNone)
{
    QTemporaryDir dir;
    // The file is closed, and so written out, when the lambda returns, before anything tries to
    // decode it.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const auto png = [&](const QString &name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(dir.filePath(name), "PNG");
        return dir.filePath(name);
    };
    const QString fifo = dir.filePath(u"pipe.png"_qs);
    // Opening a pipe for reading waits for a writer, and none comes here, so a decoder that opened
    // it blindly would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir(u"folder.png"_qs);
    struct Row
    {
        const char *name;
        QString path;
        QSize size;
    };
    // The longer side is limited to 440 and the other follows: 1000 by 500 is scaled by 0.44 to
    // 440 by 220, and 300 by 880 by 0.5 to 150 by 440. Building the table also writes the files,
    // before the loop runs.
    const Row rows[] = {
        {"wide picture", png(u"wide.png"_qs, QSize(1000, 500)), QSize(440, 220)},
        {"tall picture", png(u"tall.png"_qs, QSize(300, 880)), QSize(150, 440)},
        {"small picture is not enlarged", png(u"small.png"_qs, QSize(40, 30)), QSize(40, 30)},
        {"missing file", dir.filePath(u"missing.png"_qs), QSize(0, 0)},
        {"text named like a picture", write(u"notes.png"_qs, "just text"), QSize(0, 0)},
        {"pipe named like a picture", fifo, QSize(0, 0)},
        {"folder named like a picture", dir.filePath(u"folder.png"_qs), QSize(0, 0)},
    };
    // A null image has the size 0 by 0, so the last four rows expect no picture at all.
    for (const Row &row : rows)
        EXPECT_EQ(FileImageThumbnailView::decode(row.path).size(), row.size) << row.name;
}

TEST(CardPreviewTest, CachedThumbnailShowsOnTheFirstDrawing)
{
    QTemporaryDir dir;
    ImageStore store(dir.path());
    ClipboardItem item;
    item.type = Type::Image;
    item.hasImage = true;
    QImage picture(24, 12, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer png(&bytes);
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    // The picture travels in the item itself, and nothing is written to the store.
    item.imageData = bytes;

    // No scheduler: nothing can load later, so only the cache can answer.
    ClipThumbnailView cold(&store, nullptr);
    cold.setItem(item);
    // Checked before the load below, which proves that the cache had no entry yet and that the
    // later hit comes from that load.
    EXPECT_TRUE(cold.thumbnail().isNull());

    // Called for its side effect as well: it leaves the thumbnail in the cache, where the second
    // view finds it while its item is being set.
    ASSERT_FALSE(ItemImages::loadThumbnail(item, store).isNull());
    ClipThumbnailView warm(&store, nullptr);
    warm.setItem(item);
    EXPECT_EQ(warm.thumbnail().size(), QSize(24, 12));
}

TEST(CardPreviewTest, AudioTileShowsTheExtensionInCapitals)
{
    // Capitals do not depend on how the file name is written, and a name without a dot gives an
    // empty text.
    const std::pair<const char *, const char *> rows[] = {
        {"/music/song.mp3", "MP3"}, {"/music/Song.Flac", "FLAC"}, {"/music/noextension", ""}};
    for (const auto &[path, text] : rows)
        EXPECT_EQ(
            AudioFileThumbnailView(QUrl::fromLocalFile(QString::fromUtf8(path))).extensionText(),
            QString::fromUtf8(text))
            << path;
}

TEST(CardPreviewTest, EmptyLinkTitleLeavesOnlyTheAddress)
{
    QTemporaryDir dir;
    LinkImageStore store(dir.path());
    // A page with an empty title and a page whose title is unknown have to look the same.
    for (const std::optional<QString> &title :
         {std::optional<QString>(QString()), std::optional<QString>()}) {
        ClipboardItem item;
        item.type = Type::Url;
        item.content = u"https://example.com/a/"_qs;
        item.linkMetadata = std::make_shared<const LinkMetadata>(
            title, QUrl(item.content.whole().text()), false, false);
        LinkCardPreview preview(item, true, &store);
        EXPECT_EQ(preview.title(), QString());
        // The address is shown without its scheme and without the slash at the end.
        EXPECT_EQ(preview.address(), u"example.com/a");
        // Both flags in the metadata are false, so no stored picture is expected and the symbol
        // takes its place.
        EXPECT_EQ(preview.visual(), LinkCardPreview::Visual::Symbol);
    }
}

TEST(CardPreviewTest, EveryTagBadgeHasItsSymbolDrawn)
{
    // Runs over the full list of tags, so a tag added there without a drawn symbol fails here.
    for (ContentTag tag : allContentTags)
        EXPECT_TRUE(SymbolIcon::has(CardTexts::tagSymbol(tag)))
            << CardTexts::tagSymbol(tag).toStdString();
}

} // namespace
} // namespace sw
