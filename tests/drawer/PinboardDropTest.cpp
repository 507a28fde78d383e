/*
 * Checks how a drop on a pinboard tab is turned into an item id, first through plain functions and
 * then through the tab widget. Interpretation gives two answers: whether the drop is taken, and
 * which id was read, if one was; a taken drop without an id is a normal outcome. The widget
 * returns the first answer at once but passes the id to its callback from the scheduler, so the
 * widget tests run pending work before they look at the ids received. An id recorded in the drag
 * state outranks the dropped data.
 */
#include "drawer/tabs/PinboardDrop.h"

#include "drawer/drag/DragState.h"
#include "drawer/tabs/PinboardTabButton.h"
#include "platform/memory/ManualScheduler.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

const QString upperId = QStringLiteral("6F1C2B3A-9D4E-4F10-8A2B-0C1D2E3F4A5B");
// Parsed from the constant above, so the two must keep this order: globals in one source file are
// initialised from top to bottom.
const QUuid itemId = QUuid::fromString(upperId);
const QByteArray prefix = "STASHWELL_ITEM_ID:";

std::unique_ptr<QMimeData> privateData(const QByteArray &bytes)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(PinboardDrop::itemIdFormat(), bytes);
    return mime;
}

std::unique_ptr<QMimeData> plainText(const QByteArray &bytes)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QStringLiteral("text/plain"), bytes);
    return mime;
}

TEST(PinboardDropTest, PayloadTable)
{
    auto imageOnly = std::make_unique<QMimeData>();
    imageOnly->setImageData(QImage(4, 4, QImage::Format_ARGB32));
    auto urlOnly = std::make_unique<QMimeData>();
    urlOnly->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
    // An unreadable private payload in front of a perfectly good text one. The table expects no
    // id, so there is no falling back to the text once the private type is present.
    auto both = privateData("not a uuid");
    both->setData(QStringLiteral("text/plain"), prefix + upperId.toUtf8());
    auto utf8Text = std::make_unique<QMimeData>();
    utf8Text->setData(QStringLiteral("text/plain;charset=utf-8"), prefix + upperId.toUtf8());

    // The rows built from `upper.left(35)` trade the last digit for another byte. They are still
    // 36 bytes long, like a real id, so they are refused for their content and not for their
    // length. The misplaced hyphen replaces byte 7 and keeps the length in the same way.
    const QByteArray upper = upperId.toUtf8();
    const QByteArray lower = upperId.toLower().toUtf8();
    const struct
    {
        const char *name;
        std::shared_ptr<QMimeData> mime;
        bool taken;
        bool pinsItem;
    } rows[] = {
        {"private upper-case", privateData(upper), true, true},
        {"private lower-case", privateData(lower), true, true},
        {"private in braces", privateData("{" + upper + "}"), true, false},
        {"private with a newline", privateData(upper + "\n"), true, false},
        {"private with a blank before", privateData(" " + upper), true, false},
        {"private garbage", privateData("hello"), true, false},
        {"private empty", privateData(""), true, false},
        {"private not UTF-8", privateData(upper.left(35) + "\xff"), true, false},
        {"private over-long", privateData(upper + QByteArray(19, ' ')), true, false},
        {"text with prefix", plainText(prefix + upper), true, true},
        {"text with prefix, lower-case uuid", plainText(prefix + lower), true, true},
        {"text charset utf-8", std::move(utf8Text), true, true},
        {"text lower-case prefix", plainText("stashwell_item_id:" + upper), true, false},
        {"text blank after prefix", plainText(prefix + " " + upper.left(35)), true, false},
        {"text trailing blank", plainText(prefix + upper.left(35) + " "), true, false},
        {"text one byte too long", plainText(prefix + upper + "0"), true, false},
        {"text bare uuid", plainText(upper), true, false},
        {"text hyphen misplaced", plainText(prefix + upper.left(7) + "-" + upper.mid(8)), true,
         false},
        {"private type comes first", std::move(both), true, false},
        {"image only", std::move(imageOnly), false, false},
        {"urls only", std::move(urlOnly), false, false},
        {"nothing", std::make_shared<QMimeData>(), false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // No recorded card drag is passed in, so the outcome depends on the MIME data alone.
        const auto result = PinboardDrop::interpret(std::nullopt, row.mime.get());
        EXPECT_EQ(result.taken, row.taken);
        // Both spellings are compared with one id, because QUuid holds the value and not the case
        // of its text.
        EXPECT_EQ(result.itemId, row.pinsItem ? std::optional(itemId) : std::nullopt);
    }
    EXPECT_FALSE(PinboardDrop::interpret(std::nullopt, nullptr).taken);
}

// With an id in the first argument the result is that id, even for an image, which is refused on
// its own, or for no data at all.
TEST(PinboardDropTest, CardDragOfThisDrawerWinsWithoutReadingTheData)
{
    const QUuid dragged = QUuid::createUuid();
    auto image = std::make_unique<QMimeData>();
    image->setImageData(QImage(4, 4, QImage::Format_ARGB32));
    for (const QMimeData *mime :
         {static_cast<const QMimeData *>(image.get()), static_cast<const QMimeData *>(nullptr)}) {
        const auto result = PinboardDrop::interpret(dragged, mime);
        EXPECT_TRUE(result.taken);
        EXPECT_EQ(result.itemId, dragged);
    }
}

// Lighting up goes by the type of the data, not its content: "anything" holds no id and still
// counts. Images and URLs light the tab too, although `interpret` does not take them without a
// recorded card.
TEST(PinboardDropTest, TabLightsUpForTheFiveKindsOnly)
{
    auto image = std::make_unique<QMimeData>();
    image->setImageData(QImage(4, 4, QImage::Format_ARGB32));
    auto url = std::make_unique<QMimeData>();
    url->setUrls({QUrl(QStringLiteral("https://example.com"))});
    auto other = std::make_unique<QMimeData>();
    other->setData(QStringLiteral("application/x-other"), "x");
    EXPECT_TRUE(PinboardDrop::isAcceptedDrag(privateData(upperId.toUtf8()).get()));
    EXPECT_TRUE(PinboardDrop::isAcceptedDrag(plainText("anything").get()));
    EXPECT_TRUE(PinboardDrop::isAcceptedDrag(image.get()));
    EXPECT_TRUE(PinboardDrop::isAcceptedDrag(url.get()));
    EXPECT_FALSE(PinboardDrop::isAcceptedDrag(other.get()));
}

// The scheduler and the drag state are handed to the tab's constructor, so they are declared
// before it.
class PinboardTabDropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The last of the five callbacks receives the id of a drop; the other four stay empty
        // here.
        tab.setCallbacks({{}, {}, {}, {}, [this](const QUuid &id) { dropped.append(id); }});
    }

    ManualScheduler scheduler;
    DragState dragState;
    PinboardTabButton tab{scheduler, dragState};
    QList<QUuid> dropped;
};

TEST_F(PinboardTabDropTest, AcceptedDropCommitsOnALaterTurnAndClearsTheDragRecord)
{
    // A card of this drawer, then text from another application.
    const QUuid card = QUuid::createUuid();
    dragState.setDraggedItemId(card);
    auto image = std::make_unique<QMimeData>();
    image->setImageData(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_TRUE(tab.handleDrop(image.get()));
    EXPECT_TRUE(dropped.isEmpty());
    scheduler.runPending();
    EXPECT_EQ(dropped, QList<QUuid>{card});
    EXPECT_FALSE(dragState.draggedItemId());

    // The MIME data is a temporary that is gone before the scheduler runs, so the id has to be
    // read during `handleDrop`. This also relies on the first drop having cleared the record, or
    // the card's id would win again.
    EXPECT_TRUE(tab.handleDrop(plainText(prefix + upperId.toUtf8()).get()));
    scheduler.runPending();
    EXPECT_EQ(dropped, (QList<QUuid>{card, itemId}));

    // Taken but unreadable: nothing happens, the drag record stays.
    dragState.setDraggedItemId(std::nullopt);
    EXPECT_TRUE(tab.handleDrop(privateData("garbage").get()));
    // The same image was taken above while a card was recorded; without that record it is refused.
    EXPECT_FALSE(tab.handleDrop(image.get()));
    scheduler.runPending();
    EXPECT_EQ(dropped.size(), 2);
}

TEST_F(PinboardTabDropTest, BackgroundShowsDragTargetsSelectionAndNothingElse)
{
    EXPECT_FALSE(tab.backgroundColor().isValid());
    tab.setSelected(true);
    const QColor elevated = tab.backgroundColor();
    EXPECT_TRUE(elevated.isValid());
    tab.setSelected(false);
    // Every tab lights up while a card is dragged anywhere.
    dragState.setDraggedItemId(QUuid::createUuid());
    EXPECT_EQ(tab.backgroundColor(), elevated);

    // The tab under the drag takes the border colour, and drops it on leaving.
    auto mime = plainText("x");
    // The event keeps a bare pointer to the MIME data, so `mime` has to outlive it. `sendEvent`
    // delivers at once, and the state can be checked on the next line.
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(&tab, &enter);
    EXPECT_TRUE(tab.isDragOver());
    EXPECT_NE(tab.backgroundColor(), elevated);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&tab, &leave);
    EXPECT_FALSE(tab.isDragOver());
    // The card is still recorded as dragged, so leaving brings back the shared highlight and not
    // the invalid colour of an idle tab.
    EXPECT_EQ(tab.backgroundColor(), elevated);
}

} // namespace
} // namespace sw
