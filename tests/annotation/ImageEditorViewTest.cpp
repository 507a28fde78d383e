/*
 * Runs the whole image editor with real widgets, but with time and the clipboard under the tests'
 * control. Mouse, wheel and key events, notifications and direct calls go in; they change the view
 * and its AnnotationState, and the tests read back footer texts, bitmaps, pasteboard writes and
 * signals. Delayed work, such as blur previews and the "Saved!" note, moves on when a test
 * advances the scheduler. The panel tests put the view into an active window, which focus, tab
 * order and accessibility need.
 */
#include "annotation/ImageEditorView.h"
#include "annotation/AnnotationKinds.h"
#include "annotation/ColorSwatch.h"
#include "annotation/CropOverlay.h"
#include "annotation/EditorButton.h"
#include "annotation/EditorCanvas.h"
#include "annotation/EditorFooter.h"
#include "annotation/EditorHeader.h"
#include "annotation/EditorNotifications.h"
#include "annotation/EditorToolBar.h"
#include "annotation/ImageEditorPanel.h"
#include "annotation/OptionsBar.h"
#include "annotation/ZoomControl.h"
#include "platform/Appearance.h"
#include "platform/ImageUtils.h"
#include "platform/PasteboardTypes.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "support/AccessibleEvents.h"
#include "support/TabChain.h"
#include "ui/Announcer.h"
#include "ui/QtAppearance.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

// On plain white, a pixel of another colour must come from something drawn.
QImage white(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

class ImageEditorViewTest : public ::testing::Test
{
protected:
    // The view gets the fixture's own pasteboard and scheduler, so a test can count writes and
    // move time forward. The fixed size keeps the layout the same from run to run, and the view is
    // shown because visibility checks on its children need a visible parent.
    std::unique_ptr<ImageEditorView> makeView(const QImage &image)
    {
        auto view = std::make_unique<ImageEditorView>(image, QByteArray(), pasteboard, scheduler,
                                                      scheduler);
        view->resize(1000, 700);
        view->show();
        return view;
    }

    // The width of 5 differs from the default of 3, so a test can tell a mark's own width from the
    // current setting. The mark belongs to no state until a test adds it.
    Annotation rectangle(QPointF a, QPointF b)
    {
        Annotation box;
        box.tool = AnnotationTool::rectangle;
        box.points = {a, b};
        box.strokeWidth = 5;
        return box;
    }

    void post(const QString &name, const QObject *panel, const QVariantMap &info = {})
    {
        EditorNotifications::instance().post(name, panel, info);
    }

    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    // Plays the part of the panel as the address of notifications, so the view tests need no
    // panel.
    QObject host;
};

TEST_F(ImageEditorViewTest, DrawingOnTheCanvasWithTheMouseAddsAnAnnotation)
{
    auto view = makeView(white(400, 300));
    view->annotationState().setSelectedTool(AnnotationTool::rectangle);
    EditorCanvas *canvas = view->canvas();
    const QRectF frame = canvas->displayedImageFrame();
    // Taken from the shown frame, so the press falls on the picture wherever the layout puts it.
    const QPoint from = frame.topLeft().toPoint() + QPoint(20, 20);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, from + QPoint(60, 40));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(100, 80));
    ASSERT_EQ(view->annotationState().annotations().size(), 1);
    EXPECT_EQ(view->footer()->countText(), QStringLiteral("• 1 annotations"));

    // A click that does not move is a tap: the rectangle tool makes nothing of it.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, from + QPoint(200, 150));
    EXPECT_EQ(view->annotationState().annotations().size(), 1);

    // Zoomed and panned, a click lands on the same picture content.
    view->setZoom(200);
    view->handleScrollPan(-40, 25);
    view->annotationState().setSelectedTool(AnnotationTool::select);
    const QPointF corner = view->annotationState().annotations()[0].points[0];
    // Zoom and pan have moved the picture, so the frame must be read again; `frame` from above no
    // longer tells where it is.
    const QRectF shown = canvas->displayedImageFrame();
    const QPointF onCorner(shown.left() + corner.x() * shown.width(),
                           shown.top() + corner.y() * shown.height());
    // Rounding to whole pixels can put the click up to half a pixel off the corner in each
    // direction, and it still has to select the mark.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, onCorner.toPoint());
    EXPECT_EQ(view->annotationState().selectedAnnotationId(),
              view->annotationState().annotations()[0].id);
}

TEST_F(ImageEditorViewTest, SavePutsTheFlattenedPictureOnTheClipboardAndCloses)
{
    auto view = makeView(white(300, 200));
    // On a picture of 300 by 200 the outline runs from 60 to 240 across and from 40 to 160 down,
    // which places the two pixels checked below.
    view->annotationState().addAnnotation(rectangle({0.2, 0.2}, {0.8, 0.8}));
    QSignalSpy dismissed(view.get(), &ImageEditorView::dismissed);
    QSignalSpy saved(view.get(), &ImageEditorView::saved);
    view->saveAndClose();
    ASSERT_EQ(pasteboard.writeCount(), 1);
    const auto png = pasteboard.content().dataForType(PasteboardType::PNG);
    ASSERT_TRUE(png);
    const QImage written = ImageUtils::decode(*png);
    // The saved picture has the size of the bitmap, not that of the 1000 by 700 view.
    EXPECT_EQ(written.size(), QSize(300, 200));
    EXPECT_NE(written.pixel(60, 100), qRgb(255, 255, 255)); // on the outline
    // The centre of the box stays white, because a rectangle is drawn as an outline by default.
    EXPECT_EQ(written.pixel(150, 100), qRgb(255, 255, 255));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(dismissed.count(), 1);

    auto empty = makeView(QImage());
    QSignalSpy emptyDismissed(empty.get(), &ImageEditorView::dismissed);
    empty->saveAndClose();
    // The count is still that of the first save: a null picture is not written, and its editor
    // stays open.
    EXPECT_EQ(pasteboard.writeCount(), 1);
    EXPECT_EQ(emptyDismissed.count(), 0);
}

TEST_F(ImageEditorViewTest, AnEmptyPictureSurvivesEveryCommandAndIsNeverExported)
{
    auto view = makeView(QImage());
    bool asked = false;
    // Records whether a path was asked for. The empty answer stands for a cancelled dialog, so
    // nothing could be written even if it were.
    view->setSavePathChooser([&](const QString &) {
        asked = true;
        return QString();
    });
    QSignalSpy dismissed(view.get(), &ImageEditorView::dismissed);
    EditorCanvas *canvas = view->canvas();
    const QPoint middle = canvas->rect().center();
    // Each tool gets a full press, move and release, because drawing, badges, text and selection
    // take different paths through the gestures.
    for (const AnnotationTool tool :
         {AnnotationTool::rectangle, AnnotationTool::pencil, AnnotationTool::blur,
          AnnotationTool::stepCounter, AnnotationTool::text, AnnotationTool::select}) {
        view->annotationState().setSelectedTool(tool);
        QTest::mousePress(canvas, Qt::LeftButton, {}, middle);
        QTest::mouseMove(canvas, middle + QPoint(40, 30));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, middle + QPoint(60, 50));
        // Longer than the wait before a blur preview, so work that was put off also runs with no
        // picture.
        scheduler.advance(200ms);
    }
    view->rotateImage(true);
    view->rotateImage(false);
    view->flipImage(true);
    view->flipImage(false);
    view->toggleCropMode();
    view->applyCrop(QRectF(0.1, 0.1, 0.5, 0.5));
    view->setZoom(200);
    view->handleMagnifyChanged(0.5);
    view->handleMagnifyEnded();
    view->handleScrollPan(30, -20);
    view->annotationState().undo();
    view->resetEdits();
    scheduler.advance(200ms);
    // Grabbing paints the view and its children, so the drawing code meets the null picture as
    // well.
    EXPECT_FALSE(view->grab().isNull());

    EXPECT_TRUE(view->editedImage().isNull());
    EXPECT_EQ(view->footer()->sizeText(), QStringLiteral("0 × 0"));
    view->exportPNG();
    // The export stops before the dialog; the user is not asked for a path when there is nothing
    // to write.
    EXPECT_FALSE(asked);
    EXPECT_FALSE(view->isExportConfirmed());
    view->saveAndClose();
    EXPECT_EQ(pasteboard.writeCount(), 0);
    EXPECT_EQ(dismissed.count(), 0);
}

TEST_F(ImageEditorViewTest, SavePNGWritesTheFileAndConfirmsOnlyOnSuccess)
{
    QTemporaryDir dir;
    auto view = makeView(white(50, 40));
    QString suggested;
    QString target = dir.filePath(QStringLiteral("picture.png"));
    // Captures `target` by reference, so the later assignments change what the chooser answers
    // without setting it again.
    view->setSavePathChooser([&](const QString &name) {
        suggested = name;
        return target;
    });
    QStringList errors;
    view->setErrorPresenter([&](const QString &error) { errors.append(error); });

    view->exportPNG();
    // The expected name uses the scheduler's time, turned into local time, so the real clock plays
    // no part.
    EXPECT_EQ(suggested, QStringLiteral("Screenshot ") +
                             scheduler.now().toLocalTime().toString(
                                 QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")) +
                             QStringLiteral(".png"));
    // Reading the file back and decoding it shows that it holds a picture of the right size and
    // not merely that a file exists.
    EXPECT_EQ(ImageUtils::decode([&] {
                  QFile file(target);
                  file.open(QIODevice::ReadOnly);
                  return file.readAll();
              }())
                  .size(),
              QSize(50, 40));
    EXPECT_TRUE(view->isExportConfirmed());
    EXPECT_EQ(view->footer()->saveButton()->text(), QStringLiteral("Saved!"));
    // The note on the button has gone after one and a half seconds.
    scheduler.advance(1500ms);
    EXPECT_FALSE(view->isExportConfirmed());

    // The folders on this path do not exist, so the write fails: one error is shown and nothing is
    // confirmed.
    target = dir.filePath(QStringLiteral("no/such/folder.png"));
    view->exportPNG();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(view->isExportConfirmed());

    target.clear(); // the dialog was cancelled
    view->exportPNG();
    // Still the one error from before: cancelling is no failure and shows no message.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(pasteboard.writeCount(), 0);
}

TEST_F(ImageEditorViewTest, EscapeStepsBackOneThingAtATime)
{
    auto view = makeView(white(300, 200));
    view->setHost(&host);
    AnnotationState &state = view->annotationState();
    const Annotation box = rectangle({0.1, 0.1}, {0.3, 0.3});
    state.addAnnotation(box);
    state.setSelectedAnnotationId(box.id);
    state.setSelectedTool(AnnotationTool::text);
    // The tap opens the text field and, being well away from the box, shows that opening it leaves
    // the selection alone. With crop mode on top, three things are now waiting to be cancelled.
    view->canvas()->gestures().handleTap(view->canvas()->imageFrame().center());
    view->toggleCropMode();
    QSignalSpy dismissed(view.get(), &ImageEditorView::dismissed);

    // Selection, text entry and crop mode go in that order, one for each Escape. Once all three
    // are gone, the next Escape closes the editor.
    post(EditorNotifications::escape, &host);
    EXPECT_FALSE(state.selectedAnnotationId());
    EXPECT_TRUE(state.isEditingText());
    post(EditorNotifications::escape, &host);
    EXPECT_FALSE(state.isEditingText());
    EXPECT_TRUE(view->isCropping());
    post(EditorNotifications::escape, &host);
    EXPECT_FALSE(view->isCropping());
    EXPECT_EQ(dismissed.count(), 0);
    post(EditorNotifications::escape, &host);
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(ImageEditorViewTest, NotificationsReachOnlyTheirOwnEditor)
{
    auto first = makeView(white(100, 100));
    auto second = makeView(white(100, 100));
    QObject otherHost;
    // The host is how a view knows which notifications are meant for it; with one shared host both
    // editors would undo together.
    first->setHost(&host);
    second->setHost(&otherHost);
    first->annotationState().addAnnotation(rectangle({0, 0}, {1, 1}));
    second->annotationState().addAnnotation(rectangle({0, 0}, {1, 1}));

    post(EditorNotifications::undo, &host);
    EXPECT_TRUE(first->annotationState().annotations().isEmpty());
    EXPECT_EQ(second->annotationState().annotations().size(), 1);

    struct Case
    {
        QVariant value;
        std::optional<AnnotationTool> tool;
    };
    // Indexes 0 to 9 are those the digit keys can give. Index 10, a number passed as a string and
    // a missing value are ignored, which the empty tool stands for.
    const Case cases[] = {{9, AnnotationTool::blur},
                          {0, AnnotationTool::select},
                          {10, std::nullopt},
                          {QStringLiteral("3"), std::nullopt},
                          {QVariant(), std::nullopt}};
    for (const Case &c : cases) {
        // Set again for each case, so an ignored index shows as the pencil and not as the tool
        // left over from the case before.
        first->annotationState().setSelectedTool(AnnotationTool::pencil);
        QVariantMap info;
        // An invalid value leaves the key out altogether, which is the case of a notification
        // without an index.
        if (c.value.isValid())
            info.insert(EditorNotifications::toolIndexKey, c.value);
        post(EditorNotifications::selectTool, &host, info);
        EXPECT_EQ(first->annotationState().selectedTool(), c.tool.value_or(AnnotationTool::pencil))
            << c.value.toString().toStdString();
    }
    EXPECT_EQ(second->annotationState().selectedTool(), AnnotationTool::pencil);
}

TEST_F(ImageEditorViewTest, RotateRightTurnsPictureAndAnnotationsClockwise)
{
    auto view = makeView(white(300, 200));
    // A clockwise turn takes (x, y) to (1 - y, x), so these corners become (0.95, 0.8) and (0.8,
    // 0.95).
    view->annotationState().addAnnotation(rectangle({0.8, 0.05}, {0.95, 0.2}));
    view->toolBar()->pictureButton(QStringLiteral("Rot R"))->click();
    EXPECT_EQ(view->editedImage().size(), QSize(200, 300));
    EXPECT_EQ(view->footer()->sizeText(), QStringLiteral("200 × 300"));
    // Near the top-right corner before, near the bottom-right after a clockwise turn.
    const Annotation &turned = view->annotationState().annotations()[0];
    // The smaller of the two coordinates is checked, so it does not matter which corner comes
    // first after the turn.
    EXPECT_GT(std::min(turned.points[0].y(), turned.points[1].y()), 0.75);
    EXPECT_GT(std::min(turned.points[0].x(), turned.points[1].x()), 0.75);

    view->toolBar()->pictureButton(QStringLiteral("Rot L"))->click();
    EXPECT_EQ(view->editedImage().size(), QSize(300, 200));
    EXPECT_NEAR(view->annotationState().annotations()[0].points[0].x(), 0.8, 1e-12);
    // Turning is a single action and not a mode, so its button does not stay lit like that of a
    // tool.
    EXPECT_FALSE(view->toolBar()->pictureButton(QStringLiteral("Rot L"))->isActive());
}

TEST_F(ImageEditorViewTest, CropCutsTheBitmapAndMovesAnnotationsResetBringsItBack)
{
    QImage picture = white(200, 100);
    // The red pixel shows which part of the bitmap a crop keeps; the size alone could not tell the
    // top half from the bottom half.
    picture.setPixel(10, 10, qRgb(255, 0, 0));
    auto view = makeView(picture);
    view->annotationState().addAnnotation(rectangle({0.1, 0.1}, {0.2, 0.2}));

    view->toolBar()->pictureButton(QStringLiteral("Crop"))->click();
    EXPECT_TRUE(view->isCropping());
    EXPECT_EQ(view->annotationState().selectedTool(), AnnotationTool::crop);
    EXPECT_TRUE(view->cropOverlay()->isVisible());
    // Crop is a tool to the state but has no button among the drawing tools, so none of them may
    // look chosen.
    for (EditorButton *button : view->toolBar()->toolButtons())
        EXPECT_FALSE(button->isActive());

    view->applyCrop(QRectF(0, 0, 0.005, 1)); // one pixel wide: refused
    // Refusing the crop still ends crop mode; the picture and its size stay as they were.
    EXPECT_FALSE(view->isCropping());
    EXPECT_EQ(view->editedImage().size(), QSize(200, 100));

    view->applyCrop(QRectF(0, 0, 1, 0.5));
    EXPECT_EQ(view->editedImage().size(), QSize(200, 50));
    EXPECT_EQ(view->editedImage().pixel(10, 10), qRgb(255, 0, 0));
    // The mark stays on the same content: 0.1 of 100 pixels is row 10, and row 10 of the remaining
    // 50 is 0.2.
    EXPECT_NEAR(view->annotationState().annotations()[0].points[0].y(), 0.2, 1e-12);

    view->resetEdits();
    EXPECT_EQ(view->footer()->sizeText(), QStringLiteral("200 × 100"));
    EXPECT_TRUE(view->annotationState().annotations().isEmpty());
    // The reset of the marks can be undone, but that of the bitmap cannot: the mark returns while
    // the picture keeps its full size.
    view->annotationState().undo();
    EXPECT_EQ(view->annotationState().annotations().size(), 1);
    EXPECT_EQ(view->editedImage().size(), QSize(200, 100));
}

TEST_F(ImageEditorViewTest, TheCropOverlayCutsWhatTheUserFramed)
{
    auto view = makeView(white(400, 200));
    view->toggleCropMode();
    CropOverlay *overlay = view->cropOverlay();
    EXPECT_TRUE(overlay->showsHint());
    // These canvas coordinates are used on the overlay without conversion, so the two widgets must
    // share their origin.
    const QRectF picture = view->canvas()->displayedImageFrame();
    // The drag covers the middle half of the width and the upper half of the height, so a 400 by
    // 200 picture becomes 200 by 100.
    const QPoint from = (picture.topLeft() + QPointF(picture.width() / 4, 0)).toPoint();
    const QPoint to =
        (picture.topLeft() + QPointF(picture.width() * 3 / 4, picture.height() / 2)).toPoint();
    QTest::mousePress(overlay, Qt::LeftButton, {}, from);
    QTest::mouseMove(overlay, to);
    // The button waits for the release, so it does not appear while the frame is still being
    // drawn.
    EXPECT_FALSE(overlay->applyButton()->isVisible());
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, to);
    ASSERT_TRUE(overlay->applyButton()->isVisible());
    EXPECT_TRUE(overlay->showsGrid());
    overlay->applyButton()->click();
    EXPECT_FALSE(view->isCropping());
    // Mouse positions are whole pixels, and each one can stand for more than one pixel of the
    // picture, hence the tolerance.
    EXPECT_NEAR(view->editedImage().width(), 200, 2);
    EXPECT_NEAR(view->editedImage().height(), 100, 2);
}

TEST_F(ImageEditorViewTest, PinchZoomContinuesFromTheLastPinchAndStopsAtTheLimits)
{
    auto view = makeView(white(100, 100));
    // Five times 100 would be 500; the scale stops at 200.
    view->handleMagnifyChanged(5);
    EXPECT_EQ(view->scale(), 200);
    // The factor applies to the scale at the start of the pinch and not to the last value shown,
    // so the result is 100 * 1.5 = 150. Ending the pinch keeps 150 as the base of the next one.
    view->handleMagnifyChanged(1.5);
    view->handleMagnifyEnded();
    EXPECT_EQ(view->scale(), 150);
    // The slider changes what is shown but not that base: the next pinch, with a factor of 1.0,
    // jumps back to 150.
    view->toolBar()->zoom()->slider()->setValue(50);
    EXPECT_EQ(view->scale(), 50);
    view->handleMagnifyChanged(1.0);
    EXPECT_EQ(view->scale(), 150);
    // 150 * 0.01 would be 1.5; the lower limit is 25.
    view->handleMagnifyChanged(0.01);
    EXPECT_EQ(view->scale(), 25);
    // 150 * 0.9166 is 137.49, which the label shows as 137.
    view->handleMagnifyChanged(0.9166);
    EXPECT_EQ(view->toolBar()->zoom()->text(), QStringLiteral("137%"));
    view->handleScrollPan(5, -3);
    view->handleScrollPan(1, 1);
    // Pan steps add up: 5 + 1 and -3 + 1.
    EXPECT_EQ(view->panOffset(), QPointF(6, -2));
}

TEST_F(ImageEditorViewTest, CtrlWheelZoomsFromTheLevelShownNow)
{
    auto view = makeView(white(100, 100));
    EditorCanvas *canvas = view->canvas();
    // Sends a real wheel event with Ctrl held. One notch of an ordinary wheel is a delta of 120.
    const auto wheel = [&](int delta) {
        const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
        QWheelEvent event(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &event);
    };
    // A notch multiplies or divides the scale by 1.1, and two notches do so twice: 50 * 1.21 =
    // 60.5. From 195 a notch would reach 214.5 and is held at 200; from 26 it would fall to about
    // 23.6 and is held at 25.
    const struct
    {
        double start;
        int delta;
        double expected;
    } cases[] = {
        {150, 120, 165}, {150, -120, 150 / 1.1}, {50, 240, 60.5}, {195, 120, 200}, {26, -120, 25},
    };
    for (const auto &c : cases) {
        view->setZoom(c.start);
        wheel(c.delta);
        EXPECT_NEAR(view->scale(), c.expected, 1e-9) << c.start << " " << c.delta;
    }
    // A pinch still starts from where the last pinch ended.
    view->handleMagnifyChanged(1.0);
    // No pinch has ended in this view, so the base is still 100 whatever the wheel did.
    EXPECT_EQ(view->scale(), 100);
}

TEST_F(ImageEditorViewTest, ToolBarNeitherOverlapsNorCutsALabelAtAnyWidth)
{
    auto view = makeView(white(100, 100));
    EditorToolBar *bar = view->toolBar();
    // Gathers everything that shares the row, tools, picture actions and zoom, so overlaps between
    // the groups are found too.
    QList<QWidget *> items;
    QList<EditorButton *> buttons = bar->toolButtons();
    for (const char *label : {"Rot L", "Rot R", "Flip H", "Flip V", "Crop"})
        buttons.append(bar->pictureButton(QString::fromLatin1(label)));
    for (EditorButton *button : buttons)
        items.append(button);
    items.append(bar->zoom());
    // The editor's smallest width, then wider ones up to a whole screen.
    for (const int width : {800, 900, 980, 1000, 1280}) {
        view->resize(width, 700);
        // A resize posts its layout requests instead of running them at once, and laying out can
        // post more, for example when labels change. Three rounds let the row settle before it is
        // measured.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QRect place = items.at(i)->geometry();
            EXPECT_TRUE(bar->rect().contains(place)) << width << " item " << i;
            // Starting at i + 1 compares each pair once and never an item with itself.
            for (qsizetype j = i + 1; j < items.size(); ++j)
                EXPECT_FALSE(place.intersects(items.at(j)->geometry()))
                    << width << " items " << i << " and " << j;
        }
        for (EditorButton *button : buttons) {
            EXPECT_LE(button->shownLabelWidth(), button->width()) << width;
            // The spoken name must stay the full text even at widths where the bar shows less.
            EXPECT_EQ(button->accessibleName(), button->text());
        }
    }
    // The widths end with 1280, so this looks at the widest bar.
    EXPECT_FALSE(bar->isCompact()) << "a whole screen shows the labels";
}

TEST_F(ImageEditorViewTest, TypedTextBecomesATextAnnotation)
{
    auto view = makeView(white(300, 200));
    AnnotationState &state = view->annotationState();
    state.setSelectedTool(AnnotationTool::text);
    // Gestures take points in the coordinates of imageFrame; its top-left corner becomes the
    // fraction (0, 0).
    view->canvas()->gestures().handleTap(view->canvas()->imageFrame().topLeft());
    ASSERT_TRUE(view->textField()->isVisible());
    // Committing an empty text adds no mark but still closes the field.
    view->textField()->setText(QString());
    view->commitText();
    EXPECT_TRUE(state.annotations().isEmpty());
    EXPECT_FALSE(view->textField()->isVisible());

    view->canvas()->gestures().handleTap(view->canvas()->imageFrame().topLeft());
    // Two spaces count as text and are kept as typed: the test is for an empty string, not for a
    // blank one.
    QTest::keyClicks(view->textField(), QStringLiteral("  "));
    QTest::keyClick(view->textField(), Qt::Key_Return);
    ASSERT_EQ(state.annotations().size(), 1);
    EXPECT_EQ(state.annotations()[0].textContent, QStringLiteral("  "));
    EXPECT_EQ(state.annotations()[0].points[0], QPointF(0, 0));
}

TEST_F(ImageEditorViewTest, BlurPreviewsAreDebouncedAndFollowTheBitmap)
{
    auto view = makeView(white(120, 80));
    AnnotationState &state = view->annotationState();
    state.setSelectedTool(AnnotationTool::blur);
    // The first change starts a wait; the second, 50 ms later, has to start it afresh.
    state.setBlurRadius(4);
    scheduler.advance(50ms);
    state.setBlurRadius(6);
    scheduler.advance(100ms);
    // By now 150 ms have passed since the first change but only 100 since the second. A wait that
    // did not restart would have shown a preview already.
    EXPECT_TRUE(view->blurPreview().isNull());
    // This makes 130 ms since the last change, enough for the preview, which has the size of the
    // bitmap.
    scheduler.advance(30ms);
    EXPECT_EQ(view->blurPreview().size(), QSize(120, 80));

    Annotation region;
    region.tool = AnnotationTool::blur;
    region.points = {{0.1, 0.1}, {0.5, 0.5}};
    state.addAnnotation(region);
    scheduler.advance(150ms);
    // A blur region in the list has a picture of its own, apart from the preview for the tool; it
    // is also made after a wait.
    EXPECT_FALSE(view->committedBlur().isNull());

    // A turn while the new preview waits: the old result would not fit and never lands.
    view->rotateImage(true);
    scheduler.advance(200ms);
    // Both pictures must have the turned size. One made from the old bitmap would still be 120 by
    // 80.
    EXPECT_EQ(view->blurPreview().size(), QSize(80, 120));
    EXPECT_EQ(view->committedBlur().size(), QSize(80, 120));

    state.setSelectedAnnotationId(state.annotations()[0].id);
    state.deleteSelected();
    // No time is advanced here: once the last blur region is gone, its picture is dropped at once.
    EXPECT_TRUE(view->committedBlur().isNull());
}

struct BarCase
{
    AnnotationTool tool;
    // The rows of the table below fill these flags by position, so a new flag changes the meaning
    // of every row unless the rows follow.
    bool width, fill, font, step, blur;
};

TEST_F(ImageEditorViewTest, TheOptionsBarShowsWhatTheToolUses)
{
    auto view = makeView(white(100, 100));
    OptionsBar *bar = view->optionsBar();
    AnnotationState &state = view->annotationState();
    using T = AnnotationTool;
    const BarCase cases[] = {
        {T::select, false, false, false, false, false},
        {T::pencil, true, false, false, false, false},
        {T::rectangle, true, true, false, false, false},
        {T::text, false, false, true, false, false},
        {T::stepCounter, true, false, false, true, false},
        {T::blur, false, false, false, false, true},
        {T::crop, false, false, false, false, false},
    };
    for (const BarCase &c : cases) {
        state.setSelectedTool(c.tool);
        const int tool = int(c.tool);
        EXPECT_EQ(bar->showsWidth(), c.width) << tool;
        EXPECT_EQ(bar->showsFill(), c.fill) << tool;
        EXPECT_EQ(bar->showsFontSize(), c.font) << tool;
        EXPECT_EQ(bar->showsStep(), c.step) << tool;
        EXPECT_EQ(bar->showsBlur(), c.blur) << tool;
    }
    EXPECT_FALSE(bar->showsDelete());
    EXPECT_EQ(bar->stepText(), QStringLiteral("Next: #1"));

    const Annotation box = rectangle({0, 0}, {0.5, 0.5});
    state.addAnnotation(box);
    state.setSelectedAnnotationId(box.id);
    // The delete button depends on there being a selection, not on the tool.
    EXPECT_TRUE(bar->showsDelete());
    // The slider changes the setting for marks still to be drawn; the selected mark keeps its
    // width of 5.
    bar->widthSlider()->setValue(10);
    EXPECT_EQ(state.strokeWidth(), 10);
    EXPECT_EQ(state.annotations()[0].strokeWidth, 5);
    bar->fontSlider()->setValue(12);
    EXPECT_EQ(state.fontSize(), 12);
    // Swatches and presets share their order, so the same index must name the same colour in both.
    bar->swatches()[4]->click();
    EXPECT_EQ(state.selectedColor(), AnnotationState::colorPresets()[4]);
    EXPECT_TRUE(bar->swatches()[4]->isChosen());
    bar->deleteButton()->click();
    EXPECT_TRUE(state.annotations().isEmpty());
    EXPECT_FALSE(bar->showsDelete());
}

// Switches the application between the light and dark palettes the way the program's
// appearance does, and puts the starting palette back.
class FakeAppearance : public Appearance
{
public:
    // The palette belongs to the whole application. Putting it back here, in the destructor, also
    // covers a test that returns early from a failed assertion.
    ~FakeAppearance() override { QApplication::setPalette(m_start); }
    void applyTheme(const QString &theme) override
    {
        // Any name other than "Dark" gives the light palette.
        QApplication::setPalette(QtAppearance::palette(
            theme == QLatin1String("Dark") ? ColorAppearance::Dark : ColorAppearance::Light));
    }

private:
    // Read while the object is being built, so it holds the palette from before the first
    // applyTheme.
    QPalette m_start = QApplication::palette();
};

// Compares each channel with a small allowance, because blending a translucent colour rounds each
// channel.
bool near(QColor a, QColor b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// What the 1-pixel outline shows: the primary text colour at 15 % over the editor's background.
QColor outlineOver(ColorAppearance appearance)
{
    const QColor ink = Palette::color(PaletteColor::textPrimary, appearance);
    const QColor ground = Palette::color(PaletteColor::surfaceBackground, appearance);
    // For example an ink of 0 over a ground of 255 gives 0 * 0.15 + 255 * 0.85 = 216.75, rounded
    // to 217.
    const auto mix = [](int i, int g) { return qRound(i * 0.15 + g * 0.85); };
    return QColor(mix(ink.red(), ground.red()), mix(ink.green(), ground.green()),
                  mix(ink.blue(), ground.blue()));
}

TEST_F(ImageEditorViewTest, AnOutlineFramesTheEditorInEitherAppearance)
{
    // Declared before the views, so the starting palette comes back only after they are gone.
    FakeAppearance appearance;
    for (const auto &[theme, look] :
         {std::pair{"Light", ColorAppearance::Light}, std::pair{"Dark", ColorAppearance::Dark}}) {
        appearance.applyTheme(QString::fromLatin1(theme));
        auto view = makeView(white(400, 300));
        const QImage shot = view->grab().toImage();
        const QColor expected = outlineOver(look);
        // The points come from the size of the grabbed image, so the last row and column are h - 1
        // and w - 1. One point on each side is enough to notice a missing edge.
        const int w = shot.width(), h = shot.height();
        for (const QPoint edge :
             {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w / 2, h - 1), QPoint(w - 1, h / 3)}) {
            EXPECT_TRUE(near(shot.pixelColor(edge), expected))
                << theme << " at " << edge.x() << "," << edge.y() << ": "
                << shot.pixelColor(edge).name().toStdString();
        }
        // Inside the outline the header's raised surface begins.
        EXPECT_TRUE(
            near(shot.pixelColor(w / 2, 1), Palette::color(PaletteColor::surfaceRaised, look)))
            << theme;
    }
}

TEST_F(ImageEditorViewTest, AnAppearanceChangeWhileOpenRestylesEveryPart)
{
    FakeAppearance appearance;
    appearance.applyTheme(QStringLiteral("Light"));
    auto view = makeView(white(400, 300));
    view->annotationState().addAnnotation(rectangle({0.1, 0.1}, {0.4, 0.4}));
    // Kept for the end of the test, where switching back must give exactly this picture again.
    const QImage light = view->grab().toImage();

    appearance.applyTheme(QStringLiteral("Dark"));
    // Lets events that are still queued after the palette change run before the view is grabbed.
    QApplication::processEvents();
    // An editor opened in the dark appearance is the reference. It has the same picture and the
    // same mark, so any difference between the two comes from a part that kept its light colours.
    auto fresh = makeView(white(400, 300));
    fresh->annotationState().addAnnotation(rectangle({0.1, 0.1}, {0.4, 0.4}));
    const QImage switched = view->grab().toImage();
    // Not vacuous: the two appearances look different.
    EXPECT_NE(switched, light);
    EXPECT_EQ(switched, fresh->grab().toImage());

    // The parts that carry colours of their own, one by one.
    const auto grey = [](PaletteColor c) { return Palette::color(c, ColorAppearance::Dark); };
    // The casts give the four different widget classes one type, which a braced list in a for loop
    // needs.
    for (QWidget *band :
         {static_cast<QWidget *>(view->header()), static_cast<QWidget *>(view->optionsBar()),
          static_cast<QWidget *>(view->toolBar()), static_cast<QWidget *>(view->footer())})
        EXPECT_EQ(band->palette().color(QPalette::Window), grey(PaletteColor::surfaceRaised));
    EXPECT_EQ(view->palette().color(QPalette::Window), grey(PaletteColor::surfaceBackground));
    // Reading palettes names the label at fault, where the comparison of whole pictures only says
    // that something differs.
    for (const QLabel *label : view->footer()->findChildren<QLabel *>())
        EXPECT_EQ(label->palette().color(QPalette::WindowText), grey(PaletteColor::textSecondary));
    EditorButton *copy = nullptr;
    // The button is found by its text; a changed label shows up at the assertion below, before the
    // pointer is used.
    for (EditorButton *button : view->footer()->findChildren<EditorButton *>()) {
        if (button->text() == QStringLiteral("Copy"))
            copy = button;
    }
    ASSERT_TRUE(copy);
    // The Copy button is drawn on the primary colour: near white on dark.
    EXPECT_TRUE(near(copy->grab().toImage().pixelColor(1, 1), grey(PaletteColor::textPrimary)));

    // And back.
    appearance.applyTheme(QStringLiteral("Light"));
    QApplication::processEvents();
    // Equality with the first picture shows that nothing dark is left behind after a round trip.
    EXPECT_EQ(view->grab().toImage(), light);
}

class ImageEditorPanelTest : public ImageEditorViewTest
{
protected:
    // Shows the panel and waits until its window is active, since keyboard focus goes to the
    // active window. The check is an EXPECT because a fatal assertion cannot be used in a function
    // that returns a value.
    std::unique_ptr<ImageEditorPanel> makePanel()
    {
        auto panel = std::make_unique<ImageEditorPanel>(
            white(300, 200), QByteArray(), QRect(0, 0, 900, 650),
            ImageEditorServices{pasteboard, scheduler, scheduler});
        panel->show();
        panel->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        return panel;
    }

    // Sends a press without a release, straight to the target and not through the event queue, so
    // its effect can be checked on the next line. Key and text are given separately, because the
    // rules for tools look at the text.
    static void key(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = {},
                    const QString &text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
    }
};

TEST_F(ImageEditorPanelTest, KeysBecomeCommandsOfTheActiveEditor)
{
    auto panel = makePanel();
    AnnotationState &state = panel->view()->annotationState();
    QWidget *target = panel->view()->canvas();
    // The picture is only 300 wide, yet the panel keeps the width its tool bar needs.
    EXPECT_GE(panel->width(), 800);

    // Digits count from 1, so "3" is index 2, the line.
    key(target, Qt::Key_3, {}, QStringLiteral("3"));
    EXPECT_EQ(state.selectedTool(), AnnotationTool::line);
    // A digit from the keypad works like one from the main row.
    key(target, Qt::Key_0, Qt::KeypadModifier, QStringLiteral("0"));
    EXPECT_EQ(state.selectedTool(), AnnotationTool::blur);
    // Shift+1 arrives as "!", so the tool stays as it was.
    key(target, Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"));
    EXPECT_EQ(state.selectedTool(), AnnotationTool::blur);

    const Annotation box = rectangle({0, 0}, {0.5, 0.5});
    state.addAnnotation(box);
    key(target, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(state.annotations().isEmpty());
    key(target, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(state.annotations().size(), 1);
    // The redone mark has kept its id, so the id taken before the undo still selects it.
    state.setSelectedAnnotationId(box.id);
    key(target, Qt::Key_Delete);
    EXPECT_TRUE(state.annotations().isEmpty());

    // While the text field has the focus only Escape is the editor's.
    state.setSelectedTool(AnnotationTool::text);
    panel->view()->canvas()->gestures().handleTap({450, 300});
    QLineEdit *field = panel->view()->textField();
    field->setFocus();
    // The next keys are meant for the field; without the focus there, the digit would choose a
    // tool and the check would mean nothing.
    ASSERT_EQ(QApplication::focusWidget(), field);
    // The same digit that chose a tool from the canvas is now plain text.
    key(field, Qt::Key_5, {}, QStringLiteral("5"));
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    EXPECT_EQ(state.selectedTool(), AnnotationTool::text);
    key(field, Qt::Key_Escape);
    EXPECT_FALSE(state.isEditingText());

    QSignalSpy closed(panel.get(), &ImageEditorPanel::editorClosed);
    QSignalSpy cancelled(panel.get(), &ImageEditorPanel::cancelled);
    // Closing by key counts as a cancel: both signals come once and nothing is put on the
    // pasteboard.
    key(target, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(pasteboard.writeCount(), 0);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(ImageEditorPanelTest, SaveKeyWritesTheClipboardAndClosesOnlyThisEditor)
{
    auto panel = makePanel();
    QSignalSpy closed(panel.get(), &ImageEditorPanel::editorClosed);
    key(panel->view()->canvas(), Qt::Key_Enter, Qt::ControlModifier); // keypad Enter: no save
    EXPECT_EQ(closed.count(), 0);
    // Saving shows in two places, one write to the pasteboard and one closed signal; the key
    // before it caused neither.
    key(panel->view()->canvas(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(pasteboard.writeCount(), 1);
    EXPECT_EQ(closed.count(), 1);
}

// Tab reaches every group of controls from the canvas (a set of radio buttons at its checked
// one, the arrow keys move the choice), and Space uses a control; the active tool and colour
// read as the checked ones of their radio buttons.
TEST_F(ImageEditorPanelTest, ToolsColoursAndActionsAreReachedAndUsedByTheKeyboard)
{
    auto panel = makePanel();
    AnnotationState &state = panel->view()->annotationState();
    panel->view()->canvas()->setFocus(Qt::OtherFocusReason);
    QStringList reached;
    // The walk ends at the first name met twice, which is when Tab has come round. The limit of 80
    // keeps a chain that never repeats from hanging the test.
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Takes the name from the accessibility interface, which is what a screen reader would
        // speak.
        const QString name = QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name);
        if (reached.contains(name))
            break;
        reached.append(name);
    }
    // Of the tools, the chosen one (Pencil at first).
    for (const char *name : {"Close", "Reset", "Red", "Other colour", "Stroke width", "Pencil",
                             "Rot L", "Crop", "Zoom", "Copy", "Save PNG"})
        EXPECT_TRUE(reached.contains(QString::fromLatin1(name)))
            << name << ": " << reached.join(u'|').toStdString();

    // Despite its name it also presses Space, so the widget is used and not merely focused.
    const auto focusOn = [](QWidget *widget) {
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, Qt::Key_Space);
    };
    // Returns the spoken names of the checked buttons and on the way makes sure that each one
    // presents itself as a radio button.
    const auto checkedOf = [](const auto &buttons) {
        QStringList checked;
        for (QWidget *button : buttons) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
            EXPECT_EQ(face->role(), QAccessible::RadioButton)
                << button->accessibleName().toStdString();
            if (face->state().checked)
                checked.append(face->text(QAccessible::Name));
        }
        return checked;
    };
    const QList<EditorButton *> tools = panel->view()->toolBar()->toolButtons();
    // The tool's number serves as its position in the row, so the enum and the buttons must keep
    // the same order.
    tools.at(int(state.selectedTool()))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_NE(state.selectedTool(), AnnotationTool::select);
    // An arrow key moves the choice and the focus together; if they parted, Tab would come back to
    // another button than the chosen one.
    EXPECT_EQ(QApplication::focusWidget(), tools.at(int(state.selectedTool())));
    EditorButton *rectangleTool = tools.at(int(AnnotationTool::rectangle));
    focusOn(rectangleTool);
    EXPECT_EQ(state.selectedTool(), AnnotationTool::rectangle);
    EXPECT_EQ(checkedOf(panel->view()->toolBar()->toolButtons()),
              QStringList{QStringLiteral("Rectangle")});
    // Pressing the active tool again keeps it checked.
    QTest::keyClick(rectangleTool, Qt::Key_Space);
    EXPECT_EQ(checkedOf(panel->view()->toolBar()->toolButtons()),
              QStringList{QStringLiteral("Rectangle")});

    const QList<ColorSwatch *> swatches = panel->view()->optionsBar()->swatches();
    focusOn(swatches.at(4));
    EXPECT_EQ(state.selectedColor(), AnnotationState::colorPresets().at(4));
    EXPECT_EQ(checkedOf(swatches), QStringList{swatches.at(4)->accessibleName()});
    // This colour is none of the presets, so no swatch may claim to be the chosen one.
    state.setSelectedColor(QColor(1, 2, 3));
    EXPECT_TRUE(checkedOf(swatches).isEmpty());

    QSignalSpy closed(panel.get(), &ImageEditorPanel::editorClosed);
    // Space on the Copy button writes to the pasteboard just as a click does.
    focusOn(panel->view()->footer()->copyButton());
    EXPECT_EQ(pasteboard.writeCount(), 1);
}

// Tab reads the editor like a page, whichever options the tool shows: the header, the options,
// the tools row left to right with the zoom last, the footer.
TEST_F(ImageEditorPanelTest, TabFollowsTheControlsInTheOrderTheyAreLaidOut)
{
    auto panel = makePanel();
    AnnotationState &state = panel->view()->annotationState();
    // These tools show different sets of options, and hidden controls drop out of the tab chain,
    // so the order is checked for each set.
    for (AnnotationTool tool :
         {AnnotationTool::pencil, AnnotationTool::rectangle, AnnotationTool::text,
          AnnotationTool::stepCounter, AnnotationTool::blur}) {
        state.setSelectedTool(tool);
        const QList<QWidget *> chain = test::tabChain(panel->view()->canvas());
        // The helper lists the steps that go backwards. Joined and compared with an empty string,
        // they appear by name in the message when the test fails.
        EXPECT_EQ(test::stepsAgainstReadingOrder(chain).join(QStringLiteral("; ")).toStdString(),
                  "")
            << AnnotationKinds::displayName(tool).toStdString() << ": "
            << test::spokenChain(chain).toStdString();
    }
}

// Tab stops once in each group of choices, on the choice made, and on the picture; a tool
// chosen by its digit takes the focus from the tool that had it, and is told when the
// keyboard is elsewhere.
TEST_F(ImageEditorPanelTest, TabStopsOnTheChoicesMadeAndADigitTakesTheFocusToItsTool)
{
    auto panel = makePanel();
    AnnotationState &state = panel->view()->annotationState();
    // Sets a known choice in both groups, so the walk below has one right stop in each.
    state.setSelectedTool(AnnotationTool::rectangle);
    state.setFillMode(FillMode::stroke);
    panel->view()->canvas()->setFocus(Qt::OtherFocusReason);
    QStringList reached;
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->accessibleName();
        if (reached.contains(name))
            break;
        reached.append(name);
    }
    // Keeps those of the given names that Tab reached, in the order they were given. A group
    // entered at its checked button alone leaves exactly one.
    const auto reachedOf = [&](const QStringList &names) {
        QStringList found;
        for (const QString &name : names) {
            if (reached.contains(name))
                found.append(name);
        }
        return found;
    };
    EXPECT_EQ(reachedOf({"Select", "Pencil", "Rectangle", "Ellipse"}), QStringList{"Rectangle"})
        << reached.join(u'|').toStdString();
    EXPECT_EQ(reachedOf({"Stroke", "Fill", "Both"}), QStringList{"Stroke"})
        << reached.join(u'|').toStdString();
    EXPECT_TRUE(reached.contains(QStringLiteral("Picture"))) << reached.join(u'|').toStdString();

    const QList<EditorButton *> tools = panel->view()->toolBar()->toolButtons();
    // Starts listening only now, so the walk above leaves no events in it.
    test::AccessibleEvents heard;
    tools.at(int(AnnotationTool::rectangle))->setFocus(Qt::TabFocusReason);
    // The focus is on a tool button, so choosing another tool by digit takes it along. Otherwise
    // it would rest on a button that is no longer the chosen one.
    key(QApplication::focusWidget(), Qt::Key_2, {}, QStringLiteral("2"));
    EXPECT_EQ(state.selectedTool(), AnnotationTool::pencil);
    EXPECT_EQ(QApplication::focusWidget(), tools.at(int(AnnotationTool::pencil)));
    EXPECT_EQ(heard.lastFocused(), tools.at(int(AnnotationTool::pencil)));
    EXPECT_TRUE(heard.announcements().isEmpty()) << "the focus says it";

    panel->view()->canvas()->setFocus(Qt::TabFocusReason);
    // Drops the events of the focus change just made, so that the announcement of the next key is
    // the only one left to compare.
    heard.clear();
    key(panel->view()->canvas(), Qt::Key_5, {}, QStringLiteral("5"));
    // The user is working on the picture, so the focus stays there, and the change of tool is
    // spoken instead.
    EXPECT_EQ(QApplication::focusWidget(), panel->view()->canvas());
    EXPECT_EQ(heard.announcements(), QStringList{QStringLiteral("Rectangle tool")});
}

// On the picture the arrow keys move a cursor and Return places a mark of the tool there;
// with Select, Return selects the mark under the cursor and the arrows move it.
TEST_F(ImageEditorPanelTest, TheKeyboardPlacesAndMovesMarksOnThePicture)
{
    auto panel = makePanel();
    AnnotationState &state = panel->view()->annotationState();
    EditorCanvas *canvas = panel->view()->canvas();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(canvas);
    EXPECT_EQ(face->role(), QAccessible::Canvas);
    EXPECT_TRUE(face->state().focusable);
    EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());

    state.setSelectedTool(AnnotationTool::rectangle);
    canvas->setFocus(Qt::TabFocusReason);
    const QRectF frame = canvas->imageFrame();
    ASSERT_FALSE(frame.isEmpty());
    // Until it is moved, the cursor stands in the middle of the picture.
    EXPECT_EQ(canvas->keyCursor(), frame.center());
    test::AccessibleEvents heard;
    QTest::keyClick(canvas, Qt::Key_Left);
    // An arrow alone moves by keyStep; with Shift it moves by a single point for fine placing.
    QTest::keyClick(canvas, Qt::Key_Up, Qt::ShiftModifier);
    const QPointF corner = frame.center() - QPointF(EditorCanvas::keyStep, 1);
    EXPECT_EQ(canvas->keyCursor(), corner);
    QTest::keyClick(canvas, Qt::Key_Return);
    ASSERT_EQ(state.annotations().size(), 1);
    // A copy and not a reference, because the list changes below while this mark serves as the
    // starting position.
    const Annotation mark = state.annotations().first();
    EXPECT_EQ(mark.tool, AnnotationTool::rectangle);
    ASSERT_EQ(mark.points.size(), 2);
    // Does the same sum as the canvas, from a point to a fraction of the frame, so the cursor can
    // be compared with the stored points.
    const auto normalised = [&](QPointF p) {
        return QPointF((p.x() - frame.left()) / frame.width(),
                       (p.y() - frame.top()) / frame.height());
    };
    const auto near = [](QPointF a, QPointF b) { return QLineF(a, b).length() < 1e-9; };
    EXPECT_TRUE(near(mark.points.at(0), normalised(corner)));
    EXPECT_EQ(heard.announcements(), QStringList{QStringLiteral("Rectangle added")});

    // The cursor stays on the picture however far it is moved.
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(canvas, Qt::Key_Right);
    // A hundred steps go past the edge, and the cursor stops on it exactly.
    EXPECT_EQ(canvas->keyCursor().x(), frame.right());
    // A mark at the edge is turned back into the picture.
    QTest::keyClick(canvas, Qt::Key_Space);
    ASSERT_EQ(state.annotations().size(), 2);
    EXPECT_LE(state.annotations().last().points.at(1).x(), 1.0);
    // Takes the second mark away, so that the first is alone for the selection and the moves
    // below.
    state.undo();

    state.setSelectedTool(AnnotationTool::select);
    // Drives the cursor into the top-left corner, well away from the mark near the middle, so that
    // Return finds nothing to select.
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(canvas, Qt::Key_Left);
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(canvas, Qt::Key_Up);
    QTest::keyClick(canvas, Qt::Key_Return);
    EXPECT_FALSE(state.selectedAnnotationId()) << "nothing under the cursor";
    // From here on a mark is selected, and the same arrow keys move it.
    state.setSelectedAnnotationId(mark.id);
    const qsizetype undoLevels = state.undoStack().size();
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Down);
    const Annotation moved = state.annotations().first();
    // One step on the canvas as a fraction of the frame. Width and height divide separately, so
    // the two fractions differ when the frame is not square.
    const QPointF by(EditorCanvas::keyStep / frame.width(), EditorCanvas::keyStep / frame.height());
    EXPECT_TRUE(near(moved.points.at(0), mark.points.at(0) + by));
    EXPECT_TRUE(near(moved.points.at(1), mark.points.at(1) + by));
    EXPECT_EQ(state.undoStack().size(), undoLevels + 2) << "each step is one undo";
}

// The keyboard's cross is drawn whole at every edge of a picture that fills the canvas from top
// to bottom, while the point it stands for is on the edge.
TEST_F(ImageEditorPanelTest, TheKeyboardCursorIsDrawnWholeOnThePicturesEdges)
{
    auto panel = makePanel();
    EditorCanvas *canvas = panel->view()->canvas();
    canvas->setFocus(Qt::TabFocusReason);
    const QRectF frame = canvas->displayedImageFrame();
    // Top and bottom of the picture must coincide with those of the canvas; with space around it,
    // a cross at the edge would be whole in any case and the test would prove nothing.
    ASSERT_EQ(frame.top(), 0);
    ASSERT_EQ(frame.bottom(), canvas->height());
    // Only the cross's outline is black on a white picture and a grey checkerboard.
    const auto crossPixels = [canvas] {
        const QImage image = canvas->grab().toImage();
        int black = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Adds 1 for each pixel that is exactly black, since the comparison counts as 0 or 1.
            for (int x = 0; x < image.width(); ++x)
                black += image.pixelColor(x, y) == Qt::black;
        }
        return black;
    };
    // The cross at the centre of the picture, clear of all edges, sets the measure for a whole
    // one.
    const int whole = crossPixels();
    ASSERT_GT(whole, 0);
    const QRectF onPicture = canvas->imageFrame();
    const struct
    {
        Qt::Key key;
        bool vertical;
        double edge;
    } table[] = {
        {Qt::Key_Up, true, onPicture.top()},
        {Qt::Key_Left, false, onPicture.left()},
        {Qt::Key_Down, true, onPicture.bottom()},
        {Qt::Key_Right, false, onPicture.right()},
    };
    for (const auto &row : table) {
        // The cursor is not put back between the rows, so after the first row it stands in
        // corners, where two edges could cut the cross at once.
        for (int i = 0; i < 100; ++i)
            QTest::keyClick(canvas, row.key);
        const QPointF point = canvas->keyCursor();
        EXPECT_EQ(row.vertical ? point.y() : point.x(), row.edge) << row.key;
        // Allows a loss of 5 percent, for small differences in how the cross falls on the pixels;
        // a cross cut at the edge would lose far more.
        EXPECT_GE(crossPixels(), whole * 95 / 100) << row.key;
    }
}

// Every control is named by what it does, no symbol passes for a button, and each slider says
// the value shown beside it.
TEST_F(ImageEditorViewTest, ControlsAreNamedAndSlidersReportTheValueShown)
{
    auto view = makeView(white(100, 100));
    AnnotationState &state = view->annotationState();
    state.setStrokeWidth(3);
    state.setFontSize(16);
    // Goes through every button in the view, so a control added later is covered without being
    // listed here.
    for (QAbstractButton *button : view->findChildren<QAbstractButton *>()) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
        // A button that presents itself as a picture or plain text is decoration: it needs no name
        // but must not take the focus.
        if (face->role() == QAccessible::Graphic || face->role() == QAccessible::StaticText) {
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
            continue;
        }
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty())
            << button->metaObject()->className() << " " << button->toolTip().toStdString();
        // A choice not made is reached by the arrow keys from the one made.
        if (button->autoExclusive() && !button->isChecked())
            continue;
        EXPECT_NE(button->focusPolicy(), Qt::NoFocus)
            << face->text(QAccessible::Name).toStdString();
    }
    // Reads the value that assistive tools get, not the slider's own property.
    const auto valueOf = [](QSlider *slider) {
        return QAccessible::queryAccessibleInterface(slider)->valueInterface()->currentValue();
    };
    OptionsBar *bar = view->optionsBar();
    EXPECT_EQ(valueOf(bar->widthSlider()), 3);
    EXPECT_EQ(valueOf(bar->fontSlider()), 16);
    EXPECT_EQ(valueOf(view->toolBar()->zoom()->slider()), 100);
    EXPECT_EQ(view->toolBar()->zoom()->text(), QStringLiteral("100%"));

    // A keyboard step moves the setting by one of its steps.
    bar->fontSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // One step of the font slider is 2, so 16 becomes 18 in the state and in the spoken value.
    EXPECT_EQ(state.fontSize(), 18);
    EXPECT_EQ(valueOf(bar->fontSlider()), 18);
    view->toolBar()->zoom()->slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The zoom slider moves in steps of 5 from 100.
    EXPECT_EQ(view->scale(), 105);
}

} // namespace
} // namespace sw
