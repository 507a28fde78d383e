// The image editor on the real X clipboard, opened by the real shell from an image item's
// preview: a rectangle dragged with the mouse and Ctrl+S put the marked-up picture on the
// clipboard, for another program to read.
#include "annotation/AnnotationState.h"
#include "annotation/EditorCanvas.h"
#include "annotation/ImageEditorPanel.h"
#include "annotation/ImageEditorView.h"
#include "core/ClipboardManager.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "shell/DrawerController.h"
#include "shell/ImageEditorWindows.h"
#include "shell/PreviewWindows.h"
#include "support/XvfbSession.h"
#include "x11/InProcessAppX11Test.h"
#include "x11/TestClipboardOwner.h"

#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

// Generous: a loaded two-core machine runs this beside other X servers.
constexpr int EditorWaitMs = 30000;

// A picture whose every pixel differs from its neighbours' (opaque, no red at all), so that a
// moved, scaled or recoloured pixel anywhere shows.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(0, x * 255 / width, y * 255 / height));
    }
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// How far a pixel centre lies from the rectangle's outline.
double distanceToOutline(QPointF p, const QRectF &r)
{
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    if (dx > 0 || dy > 0)
        return std::hypot(dx, dy);
    return std::min({p.x() - r.left(), r.right() - p.x(), p.y() - r.top(), r.bottom() - p.y()});
}

class AnnotationSaveX11Test : public test::InProcessAppX11Test
{
protected:
    void TearDown() override
    {
        owner.reset();
        InProcessAppX11Test::TearDown();
    }

    static QImage clipboardPNG()
    {
        return QImage::fromData(readClipboard(QStringLiteral("image/png"), EditorWaitMs), "PNG");
    }

    static bool xdotool(const QStringList &args)
    {
        int rc = -1;
        test::XvfbSession::run(QStringLiteral("xdotool"), args, EditorWaitMs, {}, &rc);
        return rc == 0;
    }

    static bool moveMouse(QPoint global)
    {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                        QString::number(global.x()), QString::number(global.y())});
    }

    std::unique_ptr<test::TestClipboardOwner> owner;
};

TEST_F(AnnotationSaveX11Test, DraggedRectangleAndCtrlSPutTheMarkedUpPictureOnTheClipboard)
{
    const QImage original = pattern(500, 320);
    // Another program copies a picture; it becomes an image item.
    owner = std::make_unique<test::TestClipboardOwner>(
        test::TestClipboardOwner::Targets{{QByteArrayLiteral("image/png"), png(original)}});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<ClipboardItem> &history = app->clipboardManager().history();
            return !history.isEmpty() &&
                   history.first().type == ClipboardItem::ClipboardType::Image;
        },
        EditorWaitMs));

    // The drawer, the item's preview (Space), and its Edit button.
    app->showDrawer();
    ContentView *drawer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ContentPanel *panel = app->drawer()->contentWindow();
            drawer = panel ? panel->findChild<ContentView *>() : nullptr;
            return drawer && drawer->isVisible() && !drawer->visibleItems().isEmpty() &&
                   drawer->window()->isActiveWindow();
        },
        EditorWaitMs));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    QPushButton *edit = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            PreviewPanel *preview = app->previewWindows()->previewWindow();
            if (!preview || !preview->isVisible())
                return false;
            for (QPushButton *button : preview->findChildren<QPushButton *>()) {
                if (button->accessibleName() == QStringLiteral("Edit") && button->isVisible())
                    edit = button;
            }
            return edit != nullptr;
        },
        EditorWaitMs));
    QTest::mouseClick(edit, Qt::LeftButton);

    ImageEditorPanel *editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<ImageEditorPanel *> open = app->imageEditors().windows();
            editor = open.size() == 1 ? open.first() : nullptr;
            return editor && editor->isVisible();
        },
        EditorWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, EditorWaitMs));
    // The drawer hands the keyboard back as it goes; the editor takes it again after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isActiveWindow(); }, EditorWaitMs));
    ImageEditorView *view = editor->view();
    ASSERT_EQ(view->editedImage().size(), original.size());
    AnnotationState &state = view->annotationState();

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("5")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.selectedTool() == AnnotationTool::rectangle; },
                                EditorWaitMs));

    // From a quarter to three quarters of the picture as shown.
    EditorCanvas *canvas = view->canvas();
    const QRectF shown = canvas->displayedImageFrame();
    ASSERT_FALSE(shown.isEmpty());
    const auto onScreen = [&](double fx, double fy) {
        return canvas->mapToGlobal(
            QPointF(shown.left() + fx * shown.width(), shown.top() + fy * shown.height())
                .toPoint());
    };
    ASSERT_TRUE(moveMouse(onScreen(0.25, 0.25)));
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (const double f : {0.35, 0.5, 0.65, 0.75})
        ASSERT_TRUE(moveMouse(onScreen(f, f)));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state.annotations().size() == 1 && !state.currentAnnotation(); },
        EditorWaitMs));
    const Annotation box = state.annotations().first();
    ASSERT_EQ(box.tool, AnnotationTool::rectangle);
    ASSERT_EQ(box.points.size(), 2);
    // Where the mouse went, within a screen pixel.
    const double slack = 1.5 / shown.width();
    EXPECT_NEAR(box.points[0].x(), 0.25, slack);
    EXPECT_NEAR(box.points[0].y(), 0.25, 1.5 / shown.height());
    EXPECT_NEAR(box.points[1].x(), 0.75, slack);
    EXPECT_NEAR(box.points[1].y(), 0.75, 1.5 / shown.height());

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app->imageEditors().windows().isEmpty(); }, EditorWaitMs));

    QImage saved;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(saved = clipboardPNG()).isNull(); }, EditorWaitMs));
    ASSERT_EQ(saved.size(), original.size());
    saved = saved.convertToFormat(QImage::Format_ARGB32);

    // The rectangle in picture pixels (the picture is 500 wide: a stroke of 3 pixels).
    const QRectF outline(
        QPointF(box.points[0].x() * original.width(), box.points[0].y() * original.height()),
        QPointF(box.points[1].x() * original.width(), box.points[1].y() * original.height()));
    int changedOnOutline = 0, samples = 0;
    for (double t = 0.1; t < 0.95; t += 0.1) {
        const QPointF along[] = {
            {outline.left() + t * outline.width(), outline.top()},
            {outline.left() + t * outline.width(), outline.bottom()},
            {outline.left(), outline.top() + t * outline.height()},
            {outline.right(), outline.top() + t * outline.height()},
        };
        for (const QPointF p : along) {
            const QPoint pixel(int(p.x()), int(p.y()));
            ++samples;
            changedOnOutline += saved.pixel(pixel) != original.pixel(pixel);
        }
    }
    EXPECT_EQ(changedOnOutline, samples);

    // Elsewhere, inside the rectangle as well as outside it, the picture is untouched.
    int changedElsewhere = 0;
    for (int y = 0; y < original.height(); ++y) {
        for (int x = 0; x < original.width(); ++x) {
            if (distanceToOutline(QPointF(x + 0.5, y + 0.5), outline) > 4 &&
                saved.pixel(x, y) != original.pixel(x, y))
                ++changedElsewhere;
        }
    }
    EXPECT_EQ(changedElsewhere, 0);
}

} // namespace
} // namespace sw
