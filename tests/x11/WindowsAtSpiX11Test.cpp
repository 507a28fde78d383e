// The preview, the paste stack and Settings as a screen reader reads them over AT-SPI, the
// program driven by the keyboard alone on a real display.
#include "core/ClipboardManager.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "settings/OnboardingView.h"
#include "settings/WelcomeWindowController.h"
#include "settings/window/SettingsSection.h"
#include "settings/window/SettingsWindow.h"
#include "shell/DrawerController.h"
#include "shell/PreviewWindows.h"
#include "shell/SettingsWindowController.h"
#include "support/XvfbSession.h"
#include "x11/AtSpiBus.h"
#include "x11/AtSpiClient.h"
#include "x11/AtSpiInProcessTest.h"
#include "x11/InProcessAppX11Test.h"
#include "x11/TestClipboardOwner.h"
#include "x11/WaitTimes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace sw::test {
namespace {

// The program in this process on the accessibility bus. Qt puts it there when its first window
// shows, so each test waits for it (onBus) once it has shown one.
class WindowsAtSpiX11Test : public InProcessAppX11Test
{
protected:
    void SetUp() override
    {
        const AtSpiBus &bus = AtSpiBus::forThisProcess();
        ASSERT_TRUE(bus.error().isEmpty()) << bus.error().toStdString();
        ASSERT_TRUE(client.start(bus.environment())) << client.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(InProcessAppX11Test::SetUp());
    }

    void TearDown() override
    {
        owner.reset();
        InProcessAppX11Test::TearDown();
    }

    static qint64 pid() { return QCoreApplication::applicationPid(); }

    // False too when an earlier test of this process showed a window before the buses were up
    // (Qt reads them once): ctest runs each test in a process of its own.
    bool onBus() { return client.waitForApplication(pid(), WaitMs); }

    std::optional<AtSpiNode> waitForNode(const AtSpiClient::NodeMatch &match, const QString &what)
    {
        const auto node = client.waitForNode(pid(), match, WaitMs);
        if (!node)
            ADD_FAILURE() << "no " << what.toStdString() << ": " << client.error().toStdString();
        return node;
    }

    std::optional<AtSpiEvent> waitForEvent(const AtSpiClient::EventMatch &match,
                                           const QString &what)
    {
        const auto event = client.waitForEvent(match, WaitMs);
        if (!event)
            ADD_FAILURE() << "no " << what.toStdString() << " was heard; the events were:\n"
                          << client.eventLog().toStdString();
        return event;
    }

    // Another program owns the clipboard with this text, and the history has taken it.
    void copy(const QByteArray &text)
    {
        owner = std::make_unique<TestClipboardOwner>(
            TestClipboardOwner::Targets{{QByteArrayLiteral("UTF8_STRING"), text}});
    }

    static bool isFocus(const AtSpiEvent &event)
    {
        return event.type == QStringLiteral("object:state-changed:focused") && event.detail1 == 1;
    }

    AtSpiClient client;
    std::unique_ptr<TestClipboardOwner> owner;
};

// Space in the drawer: the preview is a window the focus moves into, Tab reaches its buttons by
// name, and Escape closes it and gives the focus back to the drawer.
TEST_F(WindowsAtSpiX11Test, ThePreviewIsAWindowTheKeyboardEntersAndLeaves)
{
    copy(QByteArrayLiteral("read me aloud"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !app->clipboardManager().history().isEmpty(); }, WaitMs));
    app->showDrawer();
    ContentPanel *drawer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            drawer = app->drawer()->contentWindow();
            return drawer && QGuiApplication::focusWindow() == drawer->windowHandle();
        },
        WaitMs));
    ASSERT_TRUE(onBus()) << client.error().toStdString();

    client.clearEvents();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    ASSERT_TRUE(waitForNode(nodeWith(QStringLiteral("frame"), QStringLiteral("Preview")),
                            QStringLiteral("the preview window")));
    ASSERT_TRUE(waitForEvent(
        [](const AtSpiEvent &e) {
            return isFocus(e) && e.source.name == QStringLiteral("Item text");
        },
        QStringLiteral("the focus on the item's text")));

    const QStringList buttons = {QStringLiteral("Close preview"), QStringLiteral("Pinboards"),
                                 QStringLiteral("Share"), QStringLiteral("Edit")};
    client.clearEvents();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    const auto button = waitForEvent(
        [&](const AtSpiEvent &e) { return isFocus(e) && buttons.contains(e.source.name); },
        QStringLiteral("the focus on a preview button"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->source.role, QStringLiteral("push button"))
        << button->toString().toStdString();

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !app->previewWindows()->isPreviewVisible(); }, WaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::focusWindow() == drawer->windowHandle(); }, WaitMs))
        << "the drawer has the keyboard again";
}

// The paste stack never has the focus: its new count is announced.
TEST_F(WindowsAtSpiX11Test, ThePasteStacksCountIsHeard)
{
    app->togglePasteStack();
    ASSERT_TRUE(onBus()) << client.error().toStdString();
    client.clearEvents();
    copy(QByteArrayLiteral("stacked"));
    EXPECT_TRUE(waitForEvent(
        [](const AtSpiEvent &e) {
            return e.type == QStringLiteral("object:state-changed:showing") && e.detail1 == 1 &&
                   e.source.role == QStringLiteral("notification") &&
                   e.source.name == QStringLiteral("1 item");
        },
        QStringLiteral("\"1 item\"")));
}

// Settings is a dialog whose sections are radio buttons, the shown one checked, and whose
// history-size box is named by what it sets.
TEST_F(WindowsAtSpiX11Test, SettingsReadsAsADialogOfSectionsAndNamedControls)
{
    app->openSettings();
    SettingsWindow *settings = app->settingsWindow()->window();
    ASSERT_NE(settings, nullptr);
    settings->selectSection(SettingsSection::Storage);
    ASSERT_TRUE(onBus()) << client.error().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    // The windows first (a shallow read), then the dialog's tree once: a whole tree is slow.
    std::optional<AtSpiNode> windows;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            windows = client.tree(pid(), 1, 20);
            return windows &&
                   windows->find(nodeWith(QStringLiteral("dialog"), QStringLiteral("Settings")));
        },
        WaitMs))
        << (windows ? windows->toString().toStdString() : client.error().toStdString());
    const auto tree = client.tree(pid(), 16, 40);
    ASSERT_TRUE(tree) << client.error().toStdString();
    const AtSpiNode *storage =
        tree->find(nodeWith(QStringLiteral("radio button"), QStringLiteral("Storage")));
    ASSERT_NE(storage, nullptr) << tree->toString().toStdString();
    EXPECT_TRUE(storage->has(QStringLiteral("checked"))) << storage->toString().toStdString();
    const AtSpiNode *general =
        tree->find(nodeWith(QStringLiteral("radio button"), QStringLiteral("General")));
    ASSERT_NE(general, nullptr);
    EXPECT_FALSE(general->has(QStringLiteral("checked")));
    EXPECT_NE(tree->find(nodeWith(QStringLiteral("combo box"), QStringLiteral("Max history size"))),
              nullptr)
        << tree->toString().toStdString();
}

// The first-run guide reads as a dialog described by its step's text, and the next step, with
// the shortcut it waits for, is told as a notification once the focus has moved.
TEST_F(WindowsAtSpiX11Test, TheGuideIsADialogThatSaysItsSteps)
{
    app->showWelcome();
    QWidget *guide = app->welcomeController()->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(guide));
    ASSERT_TRUE(onBus()) << client.error().toStdString();
    const auto dialog = waitForNode(
        [](const AtSpiNode &n) {
            return n.role == QStringLiteral("dialog") &&
                   n.name == QStringLiteral("Stashwell Setup") && !n.description.isEmpty();
        },
        QStringLiteral("the guide's dialog with its step's text"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->description, app->welcomeController()->view()->stepText());

    client.clearEvents();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    const auto told = waitForEvent(
        [](const AtSpiEvent &e) {
            return e.type == QStringLiteral("object:state-changed:showing") && e.detail1 == 1 &&
                   e.source.role == QStringLiteral("notification") &&
                   e.source.name.startsWith(QStringLiteral("Press this now: ")) &&
                   e.source.name.contains(QStringLiteral("Waiting for "));
        },
        QStringLiteral("the shortcut step's text"));
    ASSERT_TRUE(told);
    // The focus moved first: a screen reader stops speaking at a focus change.
    bool focusFirst = false;
    for (const AtSpiEvent &e : client.events()) {
        if (isFocus(e))
            focusFirst = true;
        if (e.source.role == QStringLiteral("notification"))
            break;
    }
    EXPECT_TRUE(focusFirst) << client.eventLog().toStdString();
}

} // namespace
} // namespace sw::test
