/*
 * Checks where the preview and the editors are placed, how they open, replace one another and
 * close around the drawer, and how edited text gets back into the history and onto the pasteboard.
 * The frame tests pass plain rectangles to static functions and need no window. The others run
 * PreviewWindows against a real ContentPanel, with hiding the drawer reduced to a counter and the
 * image editor to a bare widget. Work on the scheduler happens when a test advances it, so many
 * checks follow such a step; window focus is awaited in real time.
 */
#include "shell/PreviewWindows.h"

#include "core/ClipboardManager.h"
#include "core/PinboardManager.h"
#include "drawer/panel/ContentPanel.h"
#include "platform/PasteboardTypes.h"
#include "preview/PreviewPanel.h"
#include "preview/PreviewView.h"
#include "preview/RichTextEditorPanel.h"
#include "preview/RichTextEditorView.h"
#include "support/CoreFixture.h"
#include "ui/NavigationState.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWindow>

namespace sw {
namespace {

using namespace std::chrono_literals;
using Type = ClipboardItem::ClipboardType;

// The frame is centred on targetX and hangs from the drawer's top edge. For text, 960 - 500 / 2
// gives x 710, and the bottom at 692 + 80 = 772 less the height 412 gives y 360.
TEST(PreviewFrameTest, SizeByTypePlacedOverTheDrawerAndInsideTheWorkArea)
{
    const QRect drawer(0, 692, 1920, 308);
    const QRect area(0, 0, 1920, 1000);
    const struct
    {
        Type type;
        // The x the preview is centred on before it is kept inside the work area. At 1900 a link's
        // 800 points would run off the right, so x becomes 1920 - 16 - 800 = 1104.
        double targetX;
        QRect frame;
    } cases[] = {
        {Type::Text, 960, QRect(710, 360, 500, 412)},
        {Type::File, 960, QRect(710, 360, 500, 412)},
        {Type::Image, 960, QRect(660, 272, 600, 500)},
        {Type::Url, 960, QRect(560, 122, 800, 650)},
        // Far left and far right cards: 16 points inside the work area.
        {Type::Text, 30, QRect(16, 360, 500, 412)},
        {Type::Url, 1900, QRect(1104, 122, 800, 650)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.targetX);
        const QRect frame = PreviewWindows::previewFrame(c.type, c.targetX, drawer, area);
        // QRect::bottom() is top + height - 1, hence the + 1 to get the true edge: 771 + 1 = 772
        // for text.
        EXPECT_EQ(frame, c.frame);
        // The bottom edge lies 80 points below the drawer's top edge.
        EXPECT_EQ(frame.bottom() + 1, drawer.top() + 80);
    }
    // A work area narrower than the preview: the left margin wins.
    EXPECT_EQ(PreviewWindows::previewFrame(Type::Text, 100, drawer, QRect(200, 0, 400, 1000)).x(),
              216);
    // Without a drawer the frame is a fixed one: neither the image size of 600 by 500 nor the
    // target x of 500 plays a part.
    EXPECT_EQ(PreviewWindows::previewFrame(Type::Image, 500, std::nullopt, area),
              QRect(100, 100, 500, 400));
    // A short screen: the preview keeps its bottom edge and gets shorter, 16 points below the top.
    const QRect shortDrawer(0, 492, 1280, 308);
    // The bottom is 492 + 80 = 572, so the full 650 would start at -78. The top is held at 16
    // instead, which leaves a height of 556.
    EXPECT_EQ(PreviewWindows::previewFrame(Type::Url, 640, shortDrawer, QRect(0, 0, 1280, 800)),
              QRect(240, 16, 800, 556));
    // No screen: no clamp.
    EXPECT_EQ(PreviewWindows::previewFrame(Type::Text, 0, drawer, std::nullopt).x(), -250);
}

TEST(PreviewFrameTest, ImageEditorFrameIsEightyPercentCentred)
{
    EXPECT_EQ(PreviewWindows::imageEditorFrame(QRect(0, 0, 1000, 800)), QRect(100, 80, 800, 640));
    // Eighty percent would be 1600 by 960; the size stops at 1000 by 750 and is still centred:
    // (2000 - 1000) / 2 = 500 and (1200 - 750) / 2 = 225.
    EXPECT_EQ(PreviewWindows::imageEditorFrame(QRect(0, 0, 2000, 1200)),
              QRect(500, 225, 1000, 750));
    // With no screen to measure, a fixed frame is used.
    EXPECT_EQ(PreviewWindows::imageEditorFrame(std::nullopt), QRect(120, 80, 960, 640));
}

// Puts PreviewWindows beside a drawer that is really on screen. Since hideDrawer just counts, the
// drawer stays up after an editor opens, and a test that needs its closing reported calls
// drawerDidClose() itself.
class PreviewWindowsTest : public test::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        startManager();
        pinboards = std::make_unique<PinboardManager>(*defaults);
        drawer = new ContentPanel(manager.get(), pinboards.get(), *settings, scheduler, scheduler);
        ASSERT_TRUE(drawer->setupAndShow(QGuiApplication::primaryScreen()));
        scheduler.advance(200ms);
        PreviewServices preview{*manager, scheduler};
        preview.pinboardManager = pinboards.get();
        preview.settings = settings.get();
        preview.imageStore = images.get();
        preview.rtfStore = rtf.get();
        preview.workspace = &workspace;
        PreviewWindowServices services{preview, scheduler};
        // Read through the QPointer at the time of the call, so it gives null once the panel has
        // been deleted.
        services.drawer = [this] { return drawer.data(); };
        services.hideDrawer = [this] { ++drawerHides; };
        // Stands in for the image editor: it ignores the picture, keeps the frame and shows a
        // top-level window that can take the focus. The fixture deletes it in TearDown.
        services.openImageEditor = [this](const QImage &, const std::optional<QByteArray> &,
                                          const QRect &frame) -> QWidget * {
            imageEditor = new QWidget(nullptr, Qt::Tool);
            imageEditor->setGeometry(frame);
            imageEditor->show();
            return imageEditor;
        };
        windows = std::make_unique<PreviewWindows>(std::move(services));
    }

    void TearDown() override
    {
        // The order matters: windows goes before the drawer its services ask for, deferred
        // deletions run next, and the pinboards and the base fixture's objects go last because the
        // panels were given pointers to them.
        delete imageEditor.data();
        windows.reset();
        delete drawer.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pinboards.reset();
        CoreFixture::TearDown();
    }

    // Returns the local item, not the history's entry, so later changes to the entry do not show
    // in it. Its id is what tests use to find the entry again. The source app is set so that a
    // re-created item can be checked for it.
    ClipboardItem add(const QString &text, Type type = Type::Text)
    {
        ClipboardItem item;
        item.content = text;
        item.type = type;
        item.timestamp = scheduler.now();
        SourceApp source;
        source.bundleIdentifier = QStringLiteral("org.example.Editor");
        source.name = QStringLiteral("Editor");
        item.sourceApp = source;
        manager->addToHistory(item);
        // Finishes the queued work, so the history is settled when the caller goes on.
        scheduler.runPending();
        return item;
    }

    // Saves the editor's text after replacing it, optionally with the first word in bold.
    void saveEdit(const ClipboardItem &item, const QString &text, bool bold)
    {
        // The document lives for this call alone, so saveEditedText() has to take what it needs
        // before returning.
        QTextDocument document;
        document.setPlainText(text);
        if (bold) {
            QTextCursor cursor(&document);
            // A new cursor stands at the start, so moving to the end of the word with the anchor
            // kept selects the first word: "bold" in "bold start".
            cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setFontWeight(QFont::Bold);
            cursor.mergeCharFormat(format);
        }
        windows->saveEditedText(item, document);
    }

    std::unique_ptr<PinboardManager> pinboards;
    QPointer<ContentPanel> drawer;
    QPointer<QWidget> imageEditor;
    std::unique_ptr<PreviewWindows> windows;
    int drawerHides = 0;
};

TEST_F(PreviewWindowsTest, ShowingAnotherCardMovesTheSamePanel)
{
    const ClipboardItem first = add(QStringLiteral("first"));
    const ClipboardItem second = add(QStringLiteral("second"));
    windows->showPreview(first, 0, 300);
    PreviewPanel *panel = windows->previewWindow();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(drawer->navigationState().isPreviewVisible());
    // Already in place with no time passed: the first showing is not animated, unlike the move to
    // another card below.
    EXPECT_EQ(panel->geometry(), windows->previewFrame(first, 300));
    EXPECT_EQ(panel->geometry().size(), QSize(500, 412));

    windows->showPreview(second, 1, 500);
    EXPECT_EQ(windows->previewWindow(), panel);
    EXPECT_EQ(panel->view()->item().id, second.id);
    // The panel slides to the new card for MoveDuration; the extra 20 ms let the last step land
    // before the exact frame is compared.
    scheduler.advance(PreviewPanel::MoveDuration + 20ms);
    EXPECT_EQ(panel->geometry(), windows->previewFrame(second, 500));

    windows->closePreview();
    EXPECT_EQ(windows->previewWindow(), nullptr);
    EXPECT_FALSE(drawer->navigationState().isPreviewVisible());
}

// The window manager keeps a transient window above its parent, whatever raises the parent.
TEST_F(PreviewWindowsTest, PreviewBelongsToTheDrawerWindow)
{
    windows->showPreview(add(QStringLiteral("shown")), 0, 300);
    ASSERT_NE(windows->previewWindow(), nullptr);
    ASSERT_NE(windows->previewWindow()->windowHandle(), nullptr);
    EXPECT_EQ(windows->previewWindow()->windowHandle()->transientParent(), drawer->windowHandle());
}

// The drawer hands the keyboard back to the program before it as it goes: the image editor the
// preview opened takes it again after that, as the rich-text editor does.
TEST_F(PreviewWindowsTest, ImageEditorFromThePreviewTakesTheFocusOnceTheDrawerHasClosed)
{
    // Real PNG bytes, so there is a picture to decode. They are set on the item after add(), which
    // means the history's entry does not have them.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    ClipboardItem item = add(QStringLiteral("40 × 30"), Type::Image);
    item.imageData = png;
    windows->openImageEditor(item);
    ASSERT_NE(imageEditor, nullptr);
    EXPECT_EQ(drawerHides, 1);
    // Gives the focus to the drawer first, so that the editor can have it at the end only by
    // taking it back.
    drawer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(drawer));

    // Called by hand, because the counting hideDrawer never closes the drawer.
    windows->drawerDidClose();
    EXPECT_TRUE(QTest::qWaitForWindowActive(imageEditor));
}

TEST_F(PreviewWindowsTest, HoldOnATextCardOpensTheEditorOverItButNotOnAnImage)
{
    const ClipboardItem image = add(QStringLiteral("Image"), Type::Image);
    // editSelectedItem() takes no item; it goes by the selection in the drawer's navigation state.
    drawer->navigationState().setSelectedItemId(image.id);
    windows->editSelectedItem();
    EXPECT_TRUE(windows->richTextEditorWindows().isEmpty());
    EXPECT_EQ(drawerHides, 0);

    const ClipboardItem text = add(QStringLiteral("edit me"));
    windows->showPreview(text, 0, 300);
    drawer->navigationState().setSelectedItemId(text.id);
    windows->editSelectedItem();
    ASSERT_EQ(windows->richTextEditorWindows().size(), 1);
    QWidget *editor = windows->richTextEditorWindows().first();
    EXPECT_EQ(editor->geometry(), drawer->editorFrame());
    EXPECT_EQ(editor->geometry().size(), QSize(500, 400));
    // The editor ends 12 points above the drawer's resting top edge.
    EXPECT_EQ(editor->geometry().bottom() + 1, drawer->restingFrame().top() - 12);
    // Opening an editor closes the preview and the drawer.
    EXPECT_EQ(windows->previewWindow(), nullptr);
    // Still one: the refused image added nothing, and the count is read before the second editor
    // opens.
    EXPECT_EQ(drawerHides, 1);

    // Closing it takes exactly that editor off the list.
    RichTextEditorPanel *second = windows->openEditor(text, QRect(10, 10, 500, 400));
    // The list hands out plain widgets, while closeEditor() belongs to the panel type; the cast
    // holds because the list contains rich-text editors.
    static_cast<RichTextEditorPanel *>(editor)->closeEditor();
    EXPECT_EQ(windows->richTextEditorWindows(), QList<QWidget *>{second});
}

TEST_F(PreviewWindowsTest, SavingUpdatesTheItemInPlaceAndCopiesItOnTop)
{
    const ClipboardItem edited = add(QStringLiteral("original"));
    add(QStringLiteral("newer"));
    saveEdit(edited, QStringLiteral("changed text"), false);
    scheduler.runPending();
    // The edited item is the older of the two, so it sits at index 1. Saving rewrites it there
    // without moving it or adding an entry.
    ASSERT_EQ(manager->history().size(), 2);
    EXPECT_EQ(manager->history().at(1).content, QStringLiteral("changed text"));
    EXPECT_FALSE(manager->history().at(1).hasRTF);
    EXPECT_NE(pasteboard.content().stringForType(PasteboardType::String).value_or(QString()),
              QStringLiteral("changed text"));

    // The copy to the pasteboard waits for this delay. It then brings the same id to the top, and
    // the size of 2 shows that the app's own copy was not recorded as a new item.
    scheduler.advance(PreviewWindows::PasteboardCopyDelay);
    scheduler.runPending();
    EXPECT_EQ(pasteboard.content().stringForType(PasteboardType::String).value_or(QString()),
              QStringLiteral("changed text"));
    EXPECT_EQ(manager->history().first().id, edited.id);
    EXPECT_EQ(manager->history().size(), 2);
}

TEST_F(PreviewWindowsTest, AnItemDeletedMeanwhileComesBackAsANewTextItem)
{
    for (const bool bold : {false, true}) {
        SCOPED_TRACE(bold);
        const ClipboardItem edited = add(bold ? QStringLiteral("rich") : QStringLiteral("plain"));
        // Deleted before the save, so no entry with this id is left to update and a new one has to
        // be made.
        manager->removeItems({edited.id});
        const QString text = bold ? QStringLiteral("bold start") : QStringLiteral("plain edit");
        saveEdit(edited, text, bold);
        scheduler.runPending();
        // The newest entry; in the second round the item from the first lies below it. It is not
        // read again after the scheduler moves on.
        const ClipboardItem &top = manager->history().first();
        EXPECT_NE(top.id, edited.id);
        EXPECT_EQ(top.content, text);
        EXPECT_EQ(top.type, Type::Text);
        EXPECT_EQ(top.hasRTF, bold);
        // Rich text is stored under the new id, and just for the round with bold; the plain round
        // must leave nothing in the store.
        EXPECT_EQ(rtf->exists(top.id), bold);
        ASSERT_TRUE(top.sourceApp.has_value());
        // The source app comes from the item passed to the save, as its history entry is gone.
        EXPECT_EQ(top.sourceApp->bundleIdentifier, QStringLiteral("org.example.Editor"));
        scheduler.advance(PreviewWindows::PasteboardCopyDelay);
        scheduler.runPending();
        EXPECT_EQ(pasteboard.content().stringForType(PasteboardType::String).value_or(QString()),
                  text);
    }
}

} // namespace
} // namespace sw
