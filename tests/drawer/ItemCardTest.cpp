/*
 * Drives an ItemCard through its public calls and reads back what it shows: labels, badges,
 * preview widgets, overlay state and rendered pixels. A fixture supplies the stores the card reads
 * from, rooted in a temporary directory, plus an in-memory workspace and a manual scheduler. Tests
 * build a ClipboardItem, pass it to a card, change settings, item or selection, and compare the
 * result. Time and background work move when a test calls the scheduler, so ages, easing and late
 * thumbnails can be checked at exact moments. Tests about late results swap in a second scheduler
 * that holds worker tasks, so results can arrive out of order.
 */
#include "drawer/cards/ItemCard.h"

#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/RTFStore.h"
#include "drawer/cards/CardOverlay.h"
#include "drawer/cards/CardTexts.h"
#include "drawer/previews/ClipThumbnailView.h"
#include "drawer/previews/FileImageThumbnailView.h"
#include "drawer/previews/FilesCardPreview.h"
#include "drawer/previews/LinkCardPreview.h"
#include "drawer/previews/TextCardPreview.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryWorkspace.h"
#include "support/TestImages.h"
#include "ui/Palette.h"

#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

using namespace std::chrono_literals;
using Type = ClipboardItem::ClipboardType;

// Turns plain paths into file URLs in the order given, which is the order the file rows are
// expected to follow.
QList<QUrl> files(std::initializer_list<const char *> paths)
{
    QList<QUrl> urls;
    for (const char *path : paths)
        urls.append(QUrl::fromLocalFile(QString::fromUtf8(path)));
    return urls;
}

// Holds worker tasks until the test runs them, in any order; posts run at once.
class HeldScheduler : public Scheduler
{
public:
    void post(Task task) override { task(); }
    // Both timer calls drop their task and return an empty handle, so nothing started through them
    // ever fires. Card timers are unaffected, because card() puts this scheduler in the last slot
    // of CardStores and leaves m_scheduler in the slot before it.
    TaskHandle after(Duration, Task) override { return {}; }
    TaskHandle every(Duration, Task) override { return {}; }
    void background(Task task) override { m_held.push_back(std::move(task)); }

    // A task stays in the list after it has run, so indexes keep their meaning: with two tasks
    // already run, the next one queued is still index 2. An index past the end throws from at().
    void run(size_t index) { m_held.at(index)(); }
    // Counts tasks queued so far, whether or not they have run, so an unchanged count means no new
    // worker trip was started.
    size_t held() const { return m_held.size(); }

private:
    std::vector<Task> m_held;
};

// Shared setup for the card tests. Its builders fill in the fields a test needs and date each item
// against m_scheduler rather than the real clock, so age texts don't depend on how fast the test
// runs.
class ItemCardTest : public ::testing::Test
{
protected:
    ItemCardTest()
        : m_images(m_dir.path())
        , m_richText(m_dir.path())
        , m_linkImages(m_dir.path())
    {
        // This is the one app given an icon here; SourceIconNeedsSettingAppAndIcon relies on
        // org.example.Unknown having none.
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::darkGreen);
        m_workspace.install(QStringLiteral("org.example.Editor"), QIcon(QPixmap::fromImage(icon)));
    }

    // Builds a card wired to the fixture's stores. The stores are passed as pointers, so the card
    // must go before the fixture does, and a scheduler passed in must be declared before the card
    // in the test. Without one, m_scheduler also takes the worker tasks, and runPending()
    // completes them.
    std::unique_ptr<ItemCard> card(const ClipboardItem &item, CardSettings settings = {},
                                   Scheduler *scheduler = nullptr)
    {
        CardStores stores{&m_images,    &m_richText,  &m_linkImages,
                          &m_workspace, &m_scheduler, scheduler ? scheduler : &m_scheduler};
        auto card = std::make_unique<ItemCard>(stores);
        // Settings go in before the item, so the card already has them when the item arrives.
        // Tests that check a later change call setSettings again themselves.
        card->setSettings(settings);
        card->setItem(item);
        card->resize(200, 200);
        return card;
    }

    // Leaves fileURLs, sourceApp, image and link data unset for the caller to fill. The timestamp
    // is 90 seconds old, which UnchangedItemKeepsItsPreviewAndChangedFilesRebuildIt builds on for
    // its expected age.
    ClipboardItem item(Type type, const QString &content, ContentTags tags = {})
    {
        ClipboardItem i;
        i.type = type;
        i.content = content;
        i.detectedTags = tags;
        i.timestamp = m_scheduler.now().addSecs(-90);
        return i;
    }

    // The PNG bytes go in as the first of the two image arguments and the second stays empty. Size
    // and colour let a test tell from the decoded picture which link it came from.
    ClipboardItem linkItem(const QString &address, QSize pictureSize, QColor color)
    {
        ClipboardItem i = item(Type::Url, address);
        i.linkMetadata = LinkMetadata::fromFetched(
            u"Page"_qs, QUrl(address),
            test::pngBytes(pictureSize.width(), pictureSize.height(), color.rgb()), QByteArray(),
            m_linkImages);
        return i;
    }

    // Shows the card and draws it once, as the strip's cards are before they change.
    static void putOnScreen(ItemCard &card)
    {
        card.show();
        card.grab();
    }

    // The bytes sit directly in the item and hasImage is set with them; content stays empty, so
    // the badge and preview have nothing but the picture to go by.
    ClipboardItem imageItem(QSize size, QColor color)
    {
        ClipboardItem i = item(Type::Image, QString());
        i.imageData = test::pngBytes(size.width(), size.height(), color.rgb());
        i.hasImage = true;
        return i;
    }

    // Declared first because the stores below take its path in the constructor's initialiser list,
    // and members are initialised in declaration order. It is also destroyed last, after the
    // stores that were given its path.
    QTemporaryDir m_dir;
    ImageStore m_images;
    RTFStore m_richText;
    LinkImageStore m_linkImages;
    MemoryWorkspace m_workspace;
    ManualScheduler m_scheduler;
};

// Runs one card per row and prints the item's text on failure, since the rows share the same three
// checks.
TEST_F(ItemCardTest, HeaderAndCornerBadgeFollowTheItemType)
{
    ClipboardItem oneFile = item(Type::File, QStringLiteral("report.pdf"));
    oneFile.fileURLs = files({"/tmp/report.pdf"});
    ClipboardItem twoFiles = item(Type::File, QStringLiteral("a.txt, b.txt"));
    twoFiles.fileURLs = files({"/tmp/a.txt", "/tmp/b.txt"});
    struct Row
    {
        ClipboardItem item;
        QString label;
        std::optional<QString> badge;
        bool colourBackground;
    };
    // The text badge counts characters, not bytes: "héllo wörld" is 11 characters but 13 bytes in
    // UTF-8. The Color tag alone does not make a swatch: "not a colour" carries it, yet keeps the
    // normal background and its count of 12. A single file is labelled by its extension and has no
    // badge, while two files fall back to "File" with a count.
    const Row rows[] = {
        {item(Type::Text, QStringLiteral("héllo wörld")), u"Text"_qs, u"11"_qs, false},
        {item(Type::Text, QStringLiteral("#FF0000"), {ContentTag::Color}), u"Text"_qs, std::nullopt,
         true},
        {item(Type::Text, QStringLiteral("not a colour"), {ContentTag::Color}), u"Text"_qs,
         u"12"_qs, false},
        {imageItem(QSize(30, 20), Qt::blue), u"Image"_qs, u"30 × 20"_qs, false},
        {oneFile, u"PDF"_qs, std::nullopt, false},
        {twoFiles, u"File"_qs, u"2 files"_qs, false},
        {item(Type::Url, QStringLiteral("https://example.com")), u"Link"_qs, std::nullopt, false},
    };
    for (const Row &row : rows) {
        auto c = card(row.item);
        EXPECT_EQ(c->typeLabel(), row.label) << row.item.content.whole().text().toStdString();
        EXPECT_EQ(c->cornerBadgeText(), row.badge) << row.item.content.whole().text().toStdString();
        const QColor expected =
            row.colourBackground ? QColor(Qt::red) : Palette::surfaceBackground(c->palette());
        // rgb() reports an opaque alpha, so this compares red, green and blue and ignores any
        // transparency.
        EXPECT_EQ(c->contentBackground().rgb(), expected.rgb())
            << row.item.content.whole().text().toStdString();
    }
}

// A drag shows the card as it is drawn: its size, its header's accent and its text, opaque.
TEST_F(ItemCardTest, DragPictureIsTheCardItself)
{
    auto c = card(item(Type::Text, QStringLiteral("dragged words")));
    c->resize(240, 240);
    putOnScreen(*c);
    const QImage picture = c->dragPixmap().toImage();
    // Pixmaps are sized in device pixels, so the expected size is the card's 240 by 240 scaled by
    // the device pixel ratio.
    ASSERT_EQ(picture.size(), QSize(240, 240) * c->devicePixelRatioF());
    EXPECT_FALSE(picture.hasAlphaChannel() && picture.pixelColor(120, 120).alpha() < 255);
    // Converted to the drag picture's format so that the pixel values compared below are in the
    // same terms.
    const QImage drawn = c->grab().toImage().convertToFormat(picture.format());
    // The accent strip along the top and the text: what the card shows, not a blank square.
    EXPECT_EQ(picture.pixelColor(120, 1).rgb(), drawn.pixelColor(120, 1).rgb());
    // The outermost ring of pixels is skipped and under one percent may differ. At a ratio of 1
    // that is fewer than 576 of 57,600 pixels, which tolerates small differences but not a missing
    // header or a blank card.
    int differing = 0;
    for (int y = 1; y < picture.height() - 1; ++y)
        for (int x = 1; x < picture.width() - 1; ++x)
            if (picture.pixel(x, y) != drawn.pixel(x, y))
                ++differing;
    EXPECT_LT(differing, picture.width() * picture.height() / 100);
}

// Pins the boundary exactly: 4,900 ms still reads as just now, and 100 ms more makes 5,000 ms,
// which reads as 5 seconds without the item being set again.
TEST_F(ItemCardTest, AgeShowsJustNowUnderFiveSecondsAndGoesWithTimestampsOff)
{
    ClipboardItem i = item(Type::Text, QStringLiteral("x"));
    i.timestamp = m_scheduler.now().addMSecs(-4900);
    auto c = card(i);
    EXPECT_EQ(c->ageText(), u" · Just now");
    m_scheduler.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(c->ageText(), u" · 5 sec. ago");
    // A timestamp 30 seconds in the future, as a clock change could give, must not produce a
    // negative age.
    i.timestamp = m_scheduler.now().addSecs(30);
    c->setItem(i);
    EXPECT_EQ(c->ageText(), u" · Just now");
    c->setSettings({.showTimestamps = false});
    EXPECT_EQ(c->ageText(), QString());
}

TEST_F(ItemCardTest, PinboardDotsFollowPinboardOrderWithTooltip)
{
    ClipboardItem i = item(Type::Text, QStringLiteral("pinned"));
    auto c = card(i);
    EXPECT_TRUE(c->pinboardDots().isEmpty());
    EXPECT_EQ(c->pinboardTooltip(), QString());

    // The last field lists the item ids on the board. "Other" lacks this item's id, so it must add
    // neither a dot nor a name, and the rest keep list order: Blue then Green.
    const QList<Pinboard> pinboards{
        {QUuid::createUuid(), u"Work"_qs, PinboardColor::Blue, {i.id}},
        {QUuid::createUuid(), u"Other"_qs, PinboardColor::Red, {}},
        {QUuid::createUuid(), u"Home"_qs, PinboardColor::Green, {i.id}}};
    c->setPinboards(pinboards);
    EXPECT_EQ(c->pinboardDots(), (QList<QColor>{CardTexts::pinboardColor(PinboardColor::Blue),
                                                CardTexts::pinboardColor(PinboardColor::Green)}));
    EXPECT_EQ(c->pinboardTooltip(), u"Pinned to Work, Home");
}

// The tags are given as Email, Color, Address, so the expected order can't come from the order
// they were written in.
TEST_F(ItemCardTest, TagBadgesSortByNameAndCarryTheirTooltips)
{
    auto c = card(item(Type::Text, QStringLiteral("a@b.example #fff"),
                       {ContentTag::Email, ContentTag::Color, ContentTag::Address}));
    EXPECT_EQ(c->tagBadges(),
              (QList<ContentTag>{ContentTag::Address, ContentTag::Color, ContentTag::Email}));
    QStringList tooltips;
    // Sweeps the middle of the header one pixel at a time and notes each change of tooltip. Empty
    // gaps are skipped and a repeat of the last tip is not added again, so a badge many pixels
    // wide counts once. The exact list also proves that nothing else at that height has a tooltip.
    for (int x = 0; x < c->width(); ++x) {
        const QString tip = c->tooltipAt(QPoint(x, ItemCard::headerHeight / 2));
        if (!tip.isEmpty() && (tooltips.isEmpty() || tooltips.last() != tip))
            tooltips.append(tip);
    }
    EXPECT_EQ(tooltips, (QStringList{u"Addr"_qs, u"Color"_qs, u"Email"_qs}));
    EXPECT_TRUE(card(item(Type::Text, QStringLiteral("plain")))->tagBadges().isEmpty());
}

// Takes away one condition at a time: no source app, then the setting off, then an app for which
// the workspace was given no icon.
TEST_F(ItemCardTest, SourceIconNeedsSettingAppAndIcon)
{
    ClipboardItem i = item(Type::Text, QStringLiteral("x"));
    EXPECT_FALSE(card(i)->showsSourceIcon());
    i.sourceApp = SourceApp{u"org.example.Editor"_qs, u"Editor"_qs};
    auto c = card(i);
    EXPECT_TRUE(c->showsSourceIcon());
    c->setSettings({.showSourceAppIcons = false});
    EXPECT_FALSE(c->showsSourceIcon());
    i.sourceApp = SourceApp{u"org.example.Unknown"_qs, u"Unknown"_qs};
    EXPECT_FALSE(card(i)->showsSourceIcon());
}

TEST_F(ItemCardTest, ColourTextIsReadableOnItsSwatch)
{
    // Returns the colour by value, because the card and its preview are destroyed when the lambda
    // ends.
    auto preview = [&](const char *colour) {
        auto c = card(item(Type::Text, QString::fromUtf8(colour), {ContentTag::Color}));
        auto *text = qobject_cast<TextCardPreview *>(c->preview());
        EXPECT_EQ(text->variant(), TextCardPreview::Variant::Color);
        return text->textColor();
    };
    // Bright yellow gets near-black text and dark blue gets near-white. The second value also has
    // spaces and a newline around it, which must not stop it being read as a colour.
    EXPECT_EQ(preview("#FFFF00"), QColor::fromRgbF(0, 0, 0, 0.85f));
    EXPECT_EQ(preview("  #0000FF\n"), QColor::fromRgbF(1, 1, 1, 0.95f));
}

// The same code text is used throughout, so the variant depends on the rich text and the
// highlighting setting rather than on the words.
TEST_F(ItemCardTest, TextPreviewPrefersRichTextThenCodeThenPlain)
{
    const QString code = u"int main() {\n    return 0;\n}\n// done;"_qs;
    ClipboardItem rich = item(Type::Text, code);
    rich.hasRTF = true;
    m_richText.save("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs28 \\b Bold\\b0  text\\par}",
                    rich.id);
    // Claims rich text but has nothing saved under its id, so the preview must fall back to what
    // the plain text would give, here code.
    ClipboardItem missingRtf = item(Type::Text, code);
    missingRtf.hasRTF = true;
    auto variant = [&](const ClipboardItem &i, bool highlighting) {
        auto c = card(i, {.syntaxHighlighting = highlighting});
        return qobject_cast<TextCardPreview *>(c->preview())->variant();
    };
    using V = TextCardPreview::Variant;
    EXPECT_EQ(variant(rich, true), V::RichText);
    EXPECT_EQ(variant(missingRtf, true), V::Code);
    EXPECT_EQ(variant(item(Type::Text, code), false), V::Plain);
    EXPECT_EQ(variant(item(Type::Text, u"just words"_qs), true), V::Plain);

    // Changes the setting on a live card. The preview is fetched again afterwards instead of being
    // kept from before, since the card may have replaced the widget.
    auto c = card(item(Type::Text, code), {.syntaxHighlighting = false});
    c->setSettings({.syntaxHighlighting = true});
    EXPECT_EQ(qobject_cast<TextCardPreview *>(c->preview())->variant(), V::Code);
}

// The cut falls at 1,500 characters, leading spaces included. With 1,401 spaces and 100 letters
// the text is one too long, so the last letter is lost and trimming leaves 99; with 1,400 spaces
// it fits and all 100 remain. Trimming first would give 100 in both cases.
TEST_F(ItemCardTest, PreviewTextCutsLongTextBeforeTrimming)
{
    const QString cut = QString(1401, QLatin1Char(' ')) + QString(100, QLatin1Char('x'));
    EXPECT_EQ(CardTexts::previewText(cut), QString(99, QLatin1Char('x')));
    const QString whole = QString(1400, QLatin1Char(' ')) + QString(100, QLatin1Char('x'));
    EXPECT_EQ(CardTexts::previewText(whole), QString(100, QLatin1Char('x')));
}

TEST_F(ItemCardTest, FileListShowsFourRowsThenAMoreLine)
{
    struct Row
    {
        QList<QUrl> urls;
        qsizetype rows;
        QString more;
    };
    // Four files fit without a further line. With five, the fourth row stays and the line counts
    // the one left over; with six it counts two. An empty list still gets a preview, with no rows.
    const Row rows[] = {
        {files({"/a/1.txt", "/a/2.txt", "/a/3.txt", "/a/4.txt"}), 4, QString()},
        {files({"/a/1.txt", "/a/2.txt", "/a/3.txt", "/a/4.txt", "/a/5.txt"}), 4, u"+ 1 more..."_qs},
        {files({"/a/1", "/a/2", "/a/3", "/a/4", "/a/5", "/a/6"}), 4, u"+ 2 more..."_qs},
        {{}, 0, QString()},
    };
    for (const Row &row : rows) {
        ClipboardItem i = item(Type::File, QString());
        i.fileURLs = row.urls;
        auto c = card(i);
        auto *preview = qobject_cast<FilesCardPreview *>(c->preview());
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->rowNames().size(), row.rows);
        EXPECT_EQ(preview->moreText(), row.more);
    }
    // Here fileURLs was never set, unlike the empty list above, and the card builds no preview at
    // all. Code that reads preview() must allow for null.
    EXPECT_EQ(card(item(Type::File, QString()))->preview(), nullptr);
}

TEST_F(ItemCardTest, SingleFileShowsTileByLowerCasedExtension)
{
    struct Row
    {
        const char *path;
        const char *view;
    };
    // The mixed-case extensions check that case is ignored when choosing a view. A null view means
    // the file gets no tile of its own. The test creates none of these files, so the choice can't
    // depend on their contents.
    const Row rows[] = {{"/tmp/PHOTO.JPG", "sw::FileImageThumbnailView"},
                        {"/tmp/clip.mkv", "sw::VideoThumbnailView"},
                        {"/tmp/song.Flac", "sw::AudioFileThumbnailView"},
                        {"/tmp/notes.txt", nullptr}};
    for (const Row &row : rows) {
        ClipboardItem i = item(Type::File, QString());
        i.fileURLs = files({row.path});
        auto c = card(i);
        QWidget *single = qobject_cast<FilesCardPreview *>(c->preview())->singleFileView();
        if (!row.view)
            EXPECT_EQ(single, nullptr) << row.path;
        else
            EXPECT_STREQ(single->metaObject()->className(), row.view) << row.path;
    }
}

TEST_F(ItemCardTest, LinkPreviewsSettingOnlyReplacesThePicture)
{
    ClipboardItem i = item(Type::Url, QStringLiteral("https://example.com/page"));
    i.linkMetadata = LinkMetadata::fromFetched(u"Example page"_qs, QUrl(i.content.whole().text()),
                                               test::pngBytes(40, 20, QColor(Qt::darkCyan).rgb()),
                                               QByteArray(), m_linkImages);
    auto c = card(i);
    // Looks the preview up on each call, so the checks hold whether a settings change updates the
    // widget or replaces it.
    auto link = [&] { return qobject_cast<LinkCardPreview *>(c->preview()); };
    // The picture is decoded on the worker; the symbol shows until it arrives.
    EXPECT_TRUE(link()->isLoading());
    EXPECT_EQ(link()->visual(), LinkCardPreview::Visual::Symbol);
    // card() was given no separate worker, so the decode waits in m_scheduler and finishes here.
    m_scheduler.runPending();
    EXPECT_FALSE(link()->isLoading());
    EXPECT_EQ(link()->visual(), LinkCardPreview::Visual::Image);
    EXPECT_EQ(link()->title(), u"Example page");
    // With metadata the address is shown without its scheme; the bare link further down keeps its
    // full text and has an empty title.
    EXPECT_EQ(link()->address(), u"example.com/page");
    c->setSettings({.showLinkPreviews = false});
    EXPECT_EQ(link()->visual(), LinkCardPreview::Visual::Symbol);
    EXPECT_EQ(link()->title(), u"Example page");
    // A picture shown before comes back at once.
    c->setSettings({});
    EXPECT_EQ(link()->visual(), LinkCardPreview::Visual::Image);
    EXPECT_FALSE(link()->isLoading());

    ClipboardItem bare = item(Type::Url, QStringLiteral("https://bare.example"));
    auto b = card(bare);
    auto *bareLink = qobject_cast<LinkCardPreview *>(b->preview());
    EXPECT_EQ(bareLink->visual(), LinkCardPreview::Visual::Symbol);
    EXPECT_EQ(bareLink->title(), QString());
    EXPECT_EQ(bareLink->address(), u"https://bare.example");
}

TEST_F(ItemCardTest, LateThumbnailForThePreviousItemIsDropped)
{
    // Declared before the card so that it outlives it.
    HeldScheduler workers;
    const ClipboardItem first = imageItem(QSize(64, 32), Qt::red);
    const ClipboardItem second = imageItem(QSize(20, 40), Qt::green);
    auto c = card(first, {}, &workers);
    QPointer<ClipThumbnailView> view = qobject_cast<ClipThumbnailView *>(c->preview());
    ASSERT_NE(view, nullptr);
    c->setItem(second);
    // The same widget must be reused for the second image. With a new one, the late result would
    // be aimed at a dead view and the test would prove nothing.
    ASSERT_EQ(c->preview(), view.data());
    ASSERT_EQ(workers.held(), 2u);
    // Finishes the second item's task first, then the first item's. The late 64 by 32 red picture
    // must not replace the 20 by 40 green one already showing.
    workers.run(1);
    EXPECT_EQ(view->thumbnail().size(), QSize(20, 40));
    workers.run(0);
    EXPECT_EQ(view->thumbnail().size(), QSize(20, 40));
    EXPECT_EQ(view->thumbnail().pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(ItemCardTest, ScreenReadersHearTheItemWhatAChoiceDoesAndTheSelection)
{
    // The name describes the item and the description says what choosing it does, so selecting the
    // card changes the description.
    auto c = card(item(Type::Text, u"hello there"_qs));
    EXPECT_EQ(c->accessibleName(), CardTexts::accessibilityDescription(c->item(), std::nullopt));
    EXPECT_TRUE(c->accessibleName().contains(u"hello there"_qs));
    EXPECT_EQ(c->accessibleDescription(), u"Pastes this clip"_qs);
    c->setSelected(true);
    EXPECT_EQ(c->accessibleDescription(), u"Pastes this clip, selected"_qs);
}

TEST_F(ItemCardTest, LateLinkPictureForAnotherLinkIsDropped)
{
    HeldScheduler workers;
    const ClipboardItem first = linkItem(u"https://first.example/late"_qs, QSize(40, 20), Qt::red);
    const ClipboardItem second =
        linkItem(u"https://second.example/late"_qs, QSize(20, 40), Qt::green);
    auto c = card(first, {}, &workers);
    QPointer<LinkCardPreview> view = qobject_cast<LinkCardPreview *>(c->preview());
    ASSERT_NE(view, nullptr);
    c->setItem(second);
    // As with images, the view is shared by both links, so the late picture does reach a live
    // widget and has to be turned away there.
    ASSERT_EQ(c->preview(), view.data());
    ASSERT_EQ(workers.held(), 2u);
    workers.run(1);
    EXPECT_EQ(view->visual(), LinkCardPreview::Visual::Image);
    workers.run(0);
    EXPECT_EQ(view->picture().size(), QSize(20, 40));
    EXPECT_EQ(view->picture().pixelColor(0, 0), QColor(Qt::green));

    // A card that is gone takes nothing.
    auto gone = card(linkItem(u"https://gone.example/"_qs, QSize(8, 8), Qt::blue), {}, &workers);
    gone.reset();
    // Index 2 is the deleted card's decode, as the two tasks already run keep their places.
    // Passing means it completes without touching the destroyed widget.
    workers.run(2);

    // A picture decoded once shows at once on the next card of that link, with no worker trip.
    const std::size_t before = workers.held();
    auto again = card(second, {}, &workers);
    auto *shown = qobject_cast<LinkCardPreview *>(again->preview());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->visual(), LinkCardPreview::Visual::Image);
    EXPECT_EQ(workers.held(), before);
}

TEST_F(ItemCardTest, SelectionAndQuickAccessEaseOnFramesThenTheTickerStops)
{
    auto c = card(item(Type::Text, u"x"_qs));
    putOnScreen(*c);
    const CardOverlay *overlay = c->overlay();
    c->setSelected(true);
    c->setQuickAccessNumber(3);
    EXPECT_TRUE(c->isSelected());
    // Setting the state only starts the easing; the value stays at 0 until a frame passes.
    EXPECT_EQ(overlay->selection(), 0);
    // Selection and number ease together on a single timer.
    EXPECT_EQ(m_scheduler.pendingTimers(), 1);
    // 48 ms lands partway through and the next 120 ms, 168 ms in total, is past the end. The
    // checks ask for a value strictly between 0 and 1 in the middle, so they don't fix the curve
    // or the exact duration.
    m_scheduler.advance(48ms);
    for (double value : {overlay->selection(), overlay->quickAccessPresence()}) {
        EXPECT_GT(value, 0);
        EXPECT_LT(value, 1);
    }
    m_scheduler.advance(120ms);
    EXPECT_EQ(overlay->selection(), 1);
    EXPECT_EQ(overlay->quickAccessPresence(), 1);
    // A finished card must leave no timer running, or a strip full of idle cards would keep waking
    // up.
    EXPECT_EQ(m_scheduler.pendingTimers(), 0);

    // Another number while one shows swaps at once; leaving, the number shrinks while drawn.
    c->setQuickAccessNumber(4);
    EXPECT_FALSE(overlay->isAnimating());
    c->setSelected(false);
    c->setQuickAccessNumber(std::nullopt);
    m_scheduler.advance(48ms);
    // The requested number is already gone, but the overlay keeps drawing 4 until its presence
    // reaches 0; otherwise there would be nothing to shrink.
    EXPECT_EQ(overlay->drawnQuickAccessNumber(), 4);
    EXPECT_FALSE(overlay->quickAccessRect().isEmpty());
    EXPECT_LT(overlay->quickAccessPresence(), 1);
    m_scheduler.advance(120ms);
    EXPECT_EQ(overlay->selection(), 0);
    EXPECT_EQ(overlay->quickAccessPresence(), 0);
    EXPECT_EQ(overlay->drawnQuickAccessNumber(), std::nullopt);
    EXPECT_EQ(m_scheduler.pendingTimers(), 0);
}

TEST_F(ItemCardTest, CardsOffScreenOrWithANewItemChangeAtOnce)
{
    auto c = card(item(Type::Text, u"x"_qs));
    const CardOverlay *overlay = c->overlay();
    // Never drawn.
    c->setSelected(true);
    EXPECT_EQ(overlay->selection(), 1);
    EXPECT_EQ(m_scheduler.pendingTimers(), 0);

    // Put back in the strip's pool halfway.
    putOnScreen(*c);
    c->setQuickAccessNumber(1);
    ASSERT_TRUE(overlay->isAnimating());
    c->hide();
    // Hiding jumps to the end value, 1, rather than back to 0, and stops the timer, so the card is
    // already in its final state when shown again.
    EXPECT_EQ(overlay->quickAccessPresence(), 1);
    EXPECT_EQ(m_scheduler.pendingTimers(), 0);

    // A pooled card taking another item does not carry the old selection over.
    putOnScreen(*c);
    // The card is still selected from the first step and has just been drawn, so a plain deselect
    // would ease. Setting a new item first makes the change immediate.
    c->setItem(item(Type::Text, u"y"_qs));
    c->setSelected(false);
    EXPECT_EQ(overlay->selection(), 0);
    EXPECT_EQ(m_scheduler.pendingTimers(), 0);
}

TEST_F(ItemCardTest, ThumbnailForADeletedCardIsDropped)
{
    HeldScheduler workers;
    auto c = card(imageItem(QSize(10, 10), Qt::red), {}, &workers);
    QPointer<QWidget> view = c->preview();
    c.reset();
    // The preview belongs to the card and dies with it, so the task run next has no view left to
    // deliver to.
    ASSERT_TRUE(view.isNull());
    workers.run(0);
}

// Uses the thumbnail view on its own, without a card, to check that the view itself rejects a
// result for an earlier URL.
TEST_F(ItemCardTest, FileThumbnailForAnotherUrlIsNotShown)
{
    const QString a = m_dir.filePath(u"a.png"_qs);
    const QString b = m_dir.filePath(u"b.png"_qs);
    // Both pictures are red, so the size alone tells them apart: 12 by 6 for the first, 6 by 12
    // for the second.
    for (const auto &[path, size] : {std::pair{a, QSize(12, 6)}, std::pair{b, QSize(6, 12)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::pngBytes(size.width(), size.height(), qRgb(255, 0, 0)));
    }
    HeldScheduler workers;
    FileImageThumbnailView view(QUrl::fromLocalFile(a), &workers);
    view.setUrl(QUrl::fromLocalFile(b));
    ASSERT_EQ(workers.held(), 2u);
    workers.run(1);
    workers.run(0);
    EXPECT_EQ(view.thumbnail().size(), QSize(6, 12));
}

TEST_F(ItemCardTest, UnchangedItemKeepsItsPreviewAndChangedFilesRebuildIt)
{
    ClipboardItem i = item(Type::File, QString());
    i.fileURLs = files({"/a/1.txt", "/a/2.txt"});
    auto c = card(i);
    // A QPointer becomes null if the widget is deleted, so a new preview allocated at the same
    // address can't pass for the old one.
    const QPointer<QWidget> preview = c->preview();
    // The item was 90 seconds old, so it is now 690 seconds, or 11.5 minutes, old. The expected
    // text shows that minutes are rounded down, and that the age updates although the preview is
    // kept.
    i.timestamp = i.timestamp.addSecs(-600);
    c->setItem(i);
    EXPECT_EQ(c->preview(), preview.data());
    EXPECT_EQ(c->ageText(), u" · 11 min. ago");
    i.fileURLs->append(QUrl::fromLocalFile(u"/a/3.txt"_qs));
    c->setItem(i);
    EXPECT_EQ(qobject_cast<FilesCardPreview *>(c->preview())->rowNames().size(), 3);
}

TEST_F(ItemCardTest, QuickAccessNumberSelectionAndClick)
{
    auto c = card(item(Type::Text, QStringLiteral("x")));
    QSignalSpy selected(c.get(), &ItemCard::selectRequested);
    // Zero is a real number to show, distinct from no number, which is std::nullopt. A truth test
    // on the value would confuse the two.
    c->setQuickAccessNumber(0);
    EXPECT_EQ(c->quickAccessNumber(), 0);
    c->setSelected(true);
    EXPECT_TRUE(c->isSelected());
    QTest::mouseClick(c.get(), Qt::LeftButton, {}, QPoint(100, 150));
    EXPECT_EQ(selected.count(), 1);
    // Cards are square: the height follows whatever width the layout offers.
    EXPECT_EQ(c->heightForWidth(180), 180);
}

// Draws twelve kinds of card in a light and a dark palette and saves them under /tmp to be looked
// at. The automatic check is just that each picture is not null, so wrong colours or layout will
// not fail it.
TEST_F(ItemCardTest, RendersEveryCardType)
{
    const QString photo = m_dir.filePath(u"photo.png"_qs);
    {
        QFile f(photo);
        f.open(QIODevice::WriteOnly);
        f.write(test::pngBytes(300, 200, qRgb(0x4a, 0x90, 0xd9)));
    }
    ClipboardItem rich = item(Type::Text, u"Bold text"_qs);
    rich.hasRTF = true;
    m_richText.save("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}{\\colortbl;\\red200\\green30\\blue30;}"
                    "\\f0\\fs28 \\b Bold\\b0  and \\cf1 red\\cf0  text\\par Second line\\par}",
                    rich.id);
    ClipboardItem code =
        item(Type::Text, u"function add(a, b) {\n    // sum\n    return a + b;\n}\n"_qs,
             {ContentTag::Code});
    code.sourceApp = SourceApp{u"org.example.Editor"_qs, u"Editor"_qs};
    ClipboardItem plain = item(Type::Text,
                               u"The quick brown fox jumps over the lazy dog. "
                               "Pack my box with five dozen liquor jugs."_qs,
                               {ContentTag::Email, ContentTag::Color});
    ClipboardItem manyFiles = item(Type::File, QString());
    manyFiles.fileURLs = files({"/home/u/report.pdf", "/home/u/a-very-long-file-name-indeed.txt",
                                "/home/u/clip.mp4", "/home/u/song.mp3", "/home/u/x.png"});
    ClipboardItem oneFile = item(Type::File, QString());
    oneFile.fileURLs = files({"/home/u/notes.txt"});
    ClipboardItem image = imageItem(QSize(320, 180), QColor(0xe0, 0x70, 0x40));
    ClipboardItem photoFile = item(Type::File, QString());
    photoFile.fileURLs = QList<QUrl>{QUrl::fromLocalFile(photo)};
    ClipboardItem video = item(Type::File, QString());
    video.fileURLs = files({"/home/u/clip.mov"});
    ClipboardItem audio = item(Type::File, QString());
    audio.fileURLs = QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath(u"tune.mp3"_qs))};
    ClipboardItem link = item(Type::Url, u"https://example.com/article"_qs);
    // Here the page picture is empty and the second image argument is filled, the reverse of
    // linkItem(), so the other kind of link image is drawn too.
    link.linkMetadata = LinkMetadata::fromFetched(
        u"An example article"_qs, QUrl(link.content.whole().text()), QByteArray(),
        test::pngBytes(32, 32, QColor(Qt::darkBlue).rgb()), m_linkImages);
    ClipboardItem bareLink = item(Type::Url, u"https://bare.example/path"_qs);
    const QList<std::pair<const char *, ClipboardItem>> cards{
        {"colour", item(Type::Text, u"#3366FF"_qs, {ContentTag::Color})},
        {"plain", plain},
        {"code", code},
        {"rich", rich},
        {"image", image},
        {"files", manyFiles},
        {"file", oneFile},
        {"photofile", photoFile},
        {"video", video},
        {"audio", audio},
        {"link", link},
        {"barelink", bareLink},
    };
    // Both boards hold just the code item, so that card shows two dots and the others show none.
    const QList<Pinboard> pinboards{
        {QUuid::createUuid(), u"Work"_qs, PinboardColor::Blue, {code.id}},
        {QUuid::createUuid(), u"Home"_qs, PinboardColor::Orange, {code.id}}};
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, Qt::white);
    for (const auto &[appearance, palette] :
         {std::pair{"light", QPalette()}, std::pair{"dark", dark}}) {
        // Four columns by three rows hold exactly the twelve cards. A cell is 210 wide for a
        // 200-pixel card, leaving 5 on each side. Adding a thirteenth card needs another row, or
        // it falls outside the sheet.
        QImage sheet(4 * 210, 3 * 210, QImage::Format_ARGB32);
        sheet.fill(palette.color(QPalette::Window));
        QPainter painter(&sheet);
        int index = 0;
        for (const auto &[name, cardItem] : cards) {
            auto c = card(cardItem);
            c->setPalette(palette);
            c->setPinboards(pinboards);
            c->setSelected(index == 1);
            // The first ten cards are numbered like the digit keys: index 0 shows 1, index 8 shows
            // 9 and index 9 shows 0. The last two show no number.
            c->setQuickAccessNumber(index < 10 ? std::optional<int>((index + 1) % 10)
                                               : std::nullopt);
            // Lets the pending decodes finish before the grab; otherwise cards would be saved
            // without their pictures.
            m_scheduler.runPending();
            const QPixmap pixmap = c->grab();
            ASSERT_FALSE(pixmap.isNull()) << name;
            pixmap.save(QStringLiteral("/tmp/card-%1-%2.png")
                            .arg(QString::fromUtf8(appearance), QString::fromUtf8(name)));
            // Index 5, for example, is column 1 of row 1 and is drawn at 215, 215.
            painter.drawPixmap((index % 4) * 210 + 5, (index / 4) * 210 + 5, pixmap);
            ++index;
        }
        // The painter must be finished with the image before the sheet is saved.
        painter.end();
        sheet.save(QStringLiteral("/tmp/card-sheet-%1.png").arg(QString::fromUtf8(appearance)));
    }
}

} // namespace
} // namespace sw
