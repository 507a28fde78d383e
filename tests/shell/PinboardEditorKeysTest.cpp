#include "shell/DrawerController.h"

#include "core/PinboardManager.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "drawer/tabs/PinboardEditView.h"
#include "drawer/tabs/PinboardTabRow.h"
#include "support/CoreFixture.h"
#include "ui/NavigationState.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

using namespace std::chrono_literals;

// The drawer as the program opens it, with the root view wired to its panel, so keys take the
// controller's path before they reach a widget.
class PinboardEditorKeysTest : public test::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        pinboards = std::make_unique<PinboardManager>(*defaults);
        startManager();
        ClipboardItem item;
        item.content = QStringLiteral("hello");
        manager->importItems({item});

        DrawerHooks hooks;
        hooks.screen = [] { return QGuiApplication::primaryScreen(); };
        hooks.simulatePaste = [this] { ++pastes; };
        hooks.makeContent = [this](ContentPanel &panel) -> QWidget * {
            return new ContentView({*panel.clipboardManager(),
                                    panel.pinboardManager(),
                                    panel.settings(),
                                    panel.navigationState(),
                                    scheduler,
                                    &pasteboard,
                                    {},
                                    QString()},
                                   ContentView::panelHooks(panel));
        };
        controller = std::make_unique<DrawerController>(
            DrawerServices{scheduler, scheduler, *settings,
                           [this]() -> ClipboardManager & { return *manager; }, pinboards.get()},
            std::move(hooks));
    }

    void TearDown() override
    {
        controller.reset();
        CoreFixture::TearDown();
    }

    ContentView &open()
    {
        controller->showDrawer();
        scheduler.advance(200ms);
        return *qobject_cast<ContentView *>(controller->contentWindow()->contentWidget());
    }
    QWindow *window() { return controller->contentWindow()->windowHandle(); }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }

    void keysStayAfterAClick(bool onDot);

    std::unique_ptr<PinboardManager> pinboards;
    std::unique_ptr<DrawerController> controller;
    int pastes = 0;
};

TEST_F(PinboardEditorKeysTest, TypingAndReturnRenameThroughTheDrawerKeys)
{
    ContentView &view = open();
    ASSERT_TRUE(controller->contentWindow()->isVisible());
    view.createNewPinboard();
    ASSERT_TRUE(controller->contentWindow()->isEditingPinboard());

    // Letters would open the search and Return would paste, were the keys not the field's.
    type(QStringLiteral("Work"));
    QTest::keyClick(window(), Qt::Key_Return);
    scheduler.advance(1s);

    ASSERT_EQ(pinboards->pinboards().size(), 1);
    EXPECT_EQ(pinboards->pinboards().first().name, QStringLiteral("Work"));
    EXPECT_FALSE(controller->contentWindow()->isEditingPinboard());
    EXPECT_FALSE(view.showSearchField());
    EXPECT_TRUE(controller->contentWindow()->isVisible());
    EXPECT_EQ(pastes, 0);

    // The drawer's keys work again: Esc now closes the drawer.
    QTest::keyClick(window(), Qt::Key_Escape);
    scheduler.advance(1s);
    EXPECT_FALSE(controller->contentWindow() && controller->contentWindow()->isVisible());
}

TEST_F(PinboardEditorKeysTest, EscInTheFieldCancelsWithoutClosingTheDrawer)
{
    ContentView &view = open();
    view.createNewPinboard();
    view.pinboardTabRow()->editView()->nameField()->selectAll();
    type(QStringLiteral("Gone"));
    QTest::keyClick(window(), Qt::Key_Escape);
    scheduler.advance(1s);
    ASSERT_TRUE(controller->contentWindow());
    EXPECT_TRUE(controller->contentWindow()->isVisible());
    EXPECT_FALSE(controller->contentWindow()->isEditingPinboard());
    EXPECT_EQ(pinboards->pinboards().first().name, QStringLiteral("Untitled"));
}

// A click on a colour dot, or anywhere else in the drawer, does not take the editor's keys away:
// Return and Esc still save or cancel, and never paste or close the drawer.
void PinboardEditorKeysTest::keysStayAfterAClick(bool onDot)
{
    const auto clickAway = [onDot](ContentView &view) {
        PinboardEditView *editor = view.pinboardTabRow()->editView();
        if (onDot)
            QTest::mouseClick(editor, Qt::LeftButton, {},
                              editor->colorDotRect(PinboardColor::Cyan).center());
        else // the drawer's bottom edge (a click on a card or tab would choose it)
            QTest::mouseClick(&view, Qt::LeftButton, {},
                              QPoint(view.width() / 2, view.height() - 6));
        // Wherever the click put the focus, it is not the name field the keys count on.
        QWidget *other = view.window();
        other->setFocusPolicy(Qt::StrongFocus);
        other->setFocus();
    };
    ContentView &view = open();
    view.createNewPinboard();
    ASSERT_TRUE(controller->contentWindow()->isEditingPinboard());
    clickAway(view);
    QTest::keyClick(window(), Qt::Key_Escape);
    scheduler.advance(1s);
    ASSERT_TRUE(controller->contentWindow());
    EXPECT_TRUE(controller->contentWindow()->isVisible());
    EXPECT_FALSE(controller->contentWindow()->isEditingPinboard());

    view.createNewPinboard();
    clickAway(view);
    QTest::keyClick(window(), Qt::Key_Return);
    scheduler.advance(1s);
    ASSERT_TRUE(controller->contentWindow());
    EXPECT_FALSE(controller->contentWindow()->isEditingPinboard());
    EXPECT_TRUE(controller->contentWindow()->isVisible());
    EXPECT_EQ(pastes, 0);
}

TEST_F(PinboardEditorKeysTest, ReturnAndEscStayWithTheEditorAfterAClickOnAColour)
{
    keysStayAfterAClick(true);
}

TEST_F(PinboardEditorKeysTest, ReturnAndEscStayWithTheEditorAfterAClickElsewhere)
{
    keysStayAfterAClick(false);
}

} // namespace
} // namespace sw
