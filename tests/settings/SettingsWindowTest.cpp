/*
 * Checks the settings window as a whole: its place and size, switching between sections, the keys
 * that close it, and how Tab, the arrow keys and a screen reader get around it. The fixture builds
 * one window per test on in-memory window services, with the clipboard manager already started.
 * Choosing a section, by sidebar click, arrow key or selectSection(), replaces the current pane,
 * so the tests fetch currentPane() again after a switch. Tests that move the focus first show the
 * window and wait until it is active. The section names and symbols are tested without a window.
 */
#include "settings/window/SettingsWindow.h"

#include "SettingsPaneFixture.h"
#include "core/SettingsManager.h"
#include "platform/memory/MemoryWindowServices.h"
#include "settings/panes/BrandSwitch.h"
#include "settings/panes/GeneralSettingsPane.h"
#include "settings/panes/PaletteLabel.h"
#include "settings/panes/StorageSettingsPane.h"
#include "settings/window/SettingsSection.h"
#include "settings/window/SettingsSidebarItem.h"
#include "support/TabChain.h"
#include "ui/QtAppearance.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace sw {
namespace {

using test::SettingsPaneFixture;

TEST(SettingsSectionTest, SidebarOrderNamesAndSymbols)
{
    const QList<std::pair<QString, QString>> expected = {
        {"General", "gearshape"},    {"Appearance", "circle.lefthalf.filled"},
        {"Shortcuts", "command"},    {"Screen Capture", "viewfinder"},
        {"Snippets", "text.cursor"}, {"Privacy", "lock"},
        {"Storage", "archivebox"},   {"About", "info"},
    };
    const QList<SettingsSection> sections = allSettingsSections();
    // at() must stay inside both lists, so a difference in length ends the test before the loop.
    ASSERT_EQ(sections.size(), expected.size());
    for (qsizetype i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(settingsSectionName(sections.at(i)), expected.at(i).first);
        EXPECT_EQ(settingsSectionSymbol(sections.at(i)), expected.at(i).second);
    }
}

// The match is exact: different case, part of a name or a trailing blank gives no section, not the
// nearest one.
TEST(SettingsSectionTest, OnlyTheExactNameMakesASection)
{
    EXPECT_EQ(settingsSectionFromName(QStringLiteral("Screen Capture")),
              SettingsSection::ScreenCapture);
    for (const char *name : {"screen capture", "Screen", "GENERAL", "General ", ""})
        EXPECT_FALSE(settingsSectionFromName(QString::fromLatin1(name))) << name;
}

class SettingsWindowTest : public SettingsPaneFixture
{
protected:
    // The window comes last because services() hands it plain pointers to objects that must
    // already exist, such as the pinboards made by the base SetUp().
    void SetUp() override
    {
        SettingsPaneFixture::SetUp();
        startManager();
        window = std::make_unique<SettingsWindow>(services(), &windows);
    }
    // Runs opposite to SetUp(): the window was given a pointer to the pinboards, which the base
    // TearDown() frees, so the window has to go first.
    void TearDown() override
    {
        window.reset();
        SettingsPaneFixture::TearDown();
    }

    // Declared ahead of window, which is given its address, so that it is also destroyed after it.
    MemoryWindowServices windows;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(SettingsWindowTest, FixedSizeFramelessWindowOnEveryDesktopCentredOnTheScreen)
{
    window->placeOnScreen();
    window->present();
    EXPECT_EQ(window->size(), QSize(680, 480));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(windows.isOnAllDesktops(window->windowHandle()));
    // The available area need not start at 0, so its origin is added in. 340 and 240 are half of
    // 680 and 480: an area of 1920 by 1080 at (0, 0) puts the window at (620, 300).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->pos(),
              QPoint(area.x() + area.width() / 2 - 340, area.y() + area.height() / 2 - 240));
    // The pane takes what the sidebar and its line leave: 680 − 180 − 1.
    EXPECT_EQ(window->currentPane()->size(), QSize(499, 480));
}

TEST_F(SettingsWindowTest, OpensOnGeneralAndEverySwitchBuildsTheSectionsPaneAnew)
{
    EXPECT_EQ(window->selectedSection(), SettingsSection::General);
    EXPECT_TRUE(qobject_cast<GeneralSettingsPane *>(window->currentPane()));
    EXPECT_TRUE(window->sidebarItem(SettingsSection::General)->isSelected());

    window->sidebarItem(SettingsSection::Storage)->click();
    // A QPointer turns null when its widget is destroyed. This one has to be null right after the
    // next sidebar click, so the old pane is deleted during the switch and a plain pointer into it
    // would dangle.
    QPointer<QWidget> storage = window->currentPane();
    EXPECT_TRUE(qobject_cast<StorageSettingsPane *>(storage.data()));
    EXPECT_TRUE(window->sidebarItem(SettingsSection::Storage)->isSelected());
    EXPECT_FALSE(window->sidebarItem(SettingsSection::General)->isSelected());

    window->sidebarItem(SettingsSection::About)->click();
    EXPECT_TRUE(storage.isNull());
    window->sidebarItem(SettingsSection::Storage)->click();
    EXPECT_TRUE(qobject_cast<StorageSettingsPane *>(window->currentPane()));
    for (SettingsSection section : allSettingsSections()) {
        window->selectSection(section);
        EXPECT_EQ(window->selectedSection(), section);
        EXPECT_FALSE(window->currentPane()->accessibleName().isEmpty())
            << settingsSectionName(section).toStdString();
    }
}

TEST_F(SettingsWindowTest, EscapeAndCtrlWCloseButWAloneDoesNot)
{
    window->present();
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, true},
        {Qt::Key_W, Qt::ControlModifier, true},
        {Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::Key_W, Qt::NoModifier, false},
        {Qt::Key_W, Qt::ShiftModifier, false},
        {Qt::Key_Q, Qt::ControlModifier, false},
    };
    // Keys reach the window from whatever control has the focus.
    QWidget *focused = window->currentPane()->findChild<BrandSwitch *>();
    ASSERT_TRUE(focused);
    for (const Case &c : cases) {
        // A fresh spy for each line keeps the count at 0 or 1. Closing is only requested by signal
        // and the window is not destroyed, so the same window and control serve the next line.
        QSignalSpy closes(window.get(), &SettingsWindow::closeRequested);
        QTest::keyClick(focused, Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(closes.size(), c.closes ? 1 : 0) << c.key << " " << int(c.modifiers);
    }
    QSignalSpy closes(window.get(), &SettingsWindow::closeRequested);
    window->closeButton()->click();
    EXPECT_EQ(closes.size(), 1);
    EXPECT_EQ(window->closeButton()->accessibleName(), QStringLiteral("Close settings"));
}

// The snippets pane can come from outside in two ways. One handed over with setSnippetsPane()
// survives a change of section, merely out of sight, and comes back as the same object. A factory
// is called again for each visit to the section.
TEST_F(SettingsWindowTest, SnippetsSectionShowsThePaneTheShellHandsIn)
{
    window->selectSection(SettingsSection::Snippets);
    EXPECT_TRUE(window->currentPane());
    auto *snippets = new QLabel(QStringLiteral("snippet list"));
    QPointer<QWidget> guard(snippets);
    window->setSnippetsPane(snippets);
    EXPECT_EQ(window->currentPane(), snippets);
    window->selectSection(SettingsSection::Privacy);
    EXPECT_FALSE(guard.isNull());
    EXPECT_FALSE(snippets->isVisibleTo(window.get()));
    window->selectSection(SettingsSection::Snippets);
    EXPECT_EQ(window->currentPane(), snippets);

    int made = 0;
    window->setSnippetsPaneFactory([&made] {
        ++made;
        return new QLabel(QStringLiteral("fresh"));
    });
    // Snippets is on show when the factory is set, so it is called at once. Leaving for General
    // makes nothing; coming back makes the second.
    EXPECT_EQ(made, 1);
    window->selectSection(SettingsSection::General);
    window->selectSection(SettingsSection::Snippets);
    EXPECT_EQ(made, 2);
}

TEST_F(SettingsWindowTest, EveryControlHasAnAccessibleName)
{
    for (SettingsSection section : allSettingsSections()) {
        window->selectSection(section);
        // The search covers the whole window, so the sidebar and the close button are checked
        // again beside each pane. A button with a text passes without a name of its own, as Qt
        // then offers the text.
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            EXPECT_FALSE(button->accessibleName().isEmpty() && button->text().isEmpty())
                << settingsSectionName(section).toStdString() << " "
                << button->metaObject()->className();
        }
    }
}

// Tab goes round every section's pane without an unnamed stop, which a screen reader would
// read as nothing.
TEST_F(SettingsWindowTest, EveryTabStopIsNamed)
{
    window->present();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (SettingsSection section : allSettingsSections()) {
        window->selectSection(section);
        // Starting from the section's own sidebar item makes the walk independent of where the
        // last one left the focus.
        window->sidebarItem(section)->setFocus(Qt::TabFocusReason);
        QStringList stops;
        for (int i = 0; i < 40; ++i) {
            // Sent to the window and not to a widget, so that Qt passes the key to whatever has
            // the focus, as it does with a real key press.
            QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(focus);
            const QString name = face ? face->text(QAccessible::Name) : QString();
            // A stop without a name is listed by its class, so the failure message shows which
            // control it is and what came before it.
            stops.append(name.isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                        : name);
            EXPECT_FALSE(name.isEmpty()) << settingsSectionName(section).toStdString() << ": "
                                         << stops.join(QStringLiteral(" | ")).toStdString();
            if (name.isEmpty())
                break;
        }
    }
}

// Tab reads each pane like a page, rows from the top down and a row's controls from the left,
// also where the pane adds rows after it is built (the ignored applications), and goes from the
// last control back to the first.
TEST_F(SettingsWindowTest, TabFollowsEachPaneInTheOrderItIsLaidOut)
{
    window->present();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Guards the test's own premise: without ignored applications the Privacy pane would have no
    // rows added later to check.
    ASSERT_FALSE(settings->ignoredAppBundleIDs().isEmpty());
    const auto walk = [this](SettingsSection section) {
        // The chain starts at the sidebar item and is then cut down to the widgets inside the
        // pane, so that steps between sidebar and pane don't count against the reading order.
        QList<QWidget *> chain = test::tabChain(window->sidebarItem(section));
        // The window itself shows no focus: a stop on it would read as nothing happening.
        EXPECT_FALSE(chain.contains(window.get())) << test::spokenChain(chain).toStdString();
        // The sidebar is a column of its own beside the pane.
        chain.removeIf(
            [this](QWidget *widget) { return !window->currentPane()->isAncestorOf(widget); });
        EXPECT_EQ(test::stepsAgainstReadingOrder(chain).join(QStringLiteral("; ")).toStdString(),
                  "")
            << settingsSectionName(section).toStdString() << ": "
            << test::spokenChain(chain).toStdString();
    };
    for (SettingsSection section : allSettingsSections()) {
        window->selectSection(section);
        walk(section);
    }
    // A row that comes while the list is shown takes its place too.
    window->selectSection(SettingsSection::Privacy);
    settings->addIgnoredApp(QStringLiteral("org.example.Vault"));
    // Lets queued events run, so that the new row can take its place before positions are
    // compared.
    QApplication::processEvents();
    walk(SettingsSection::Privacy);
}

// A screen reader hears a dialog whose sections are a set of radio buttons, the shown one
// checked; the arrow keys move to the next section and show it.
TEST_F(SettingsWindowTest, SectionsAreRadioButtonsOfADialog)
{
    window->present();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Dialog);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Settings"));

    // Gives the names of all checked sections, so two at once or none would show. Role and
    // checkable state are tested for each on the way.
    const auto checkedSections = [this] {
        QStringList checked;
        for (SettingsSection section : allSettingsSections()) {
            QAccessibleInterface *item =
                QAccessible::queryAccessibleInterface(window->sidebarItem(section));
            EXPECT_EQ(item->role(), QAccessible::RadioButton);
            EXPECT_TRUE(item->state().checkable);
            if (item->state().checked)
                checked.append(item->text(QAccessible::Name));
        }
        return checked;
    };
    EXPECT_EQ(checkedSections(), QStringList{QStringLiteral("General")});
    SettingsSidebarItem *general = window->sidebarItem(SettingsSection::General);
    general->setFocus(Qt::TabFocusReason);
    // One key press has three effects, checked below: the next section is selected, the check
    // moves to it and the focus goes along.
    QTest::keyClick(general, Qt::Key_Down);
    EXPECT_EQ(window->selectedSection(), SettingsSection::Appearance);
    EXPECT_EQ(checkedSections(), QStringList{QStringLiteral("Appearance")});
    EXPECT_TRUE(window->sidebarItem(SettingsSection::Appearance)->hasFocus());
}

TEST_F(SettingsWindowTest, TextsTakeTheirGreyAgainWhenTheThemeChanges)
{
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette original = QApplication::palette();
    QApplication::setPalette(QtAppearance::palette(ColorAppearance::Light));
    QCoreApplication::sendPostedEvents();
    window->present();
    auto *title = window->currentPane()->findChild<PaletteLabel *>();
    ASSERT_TRUE(title);
    // The expected colour is worked out from the label's own color(), so the test shows that the
    // text follows the appearance without fixing which grey the label uses.
    EXPECT_EQ(title->textColor(), Palette::color(title->color(), ColorAppearance::Light));
    QApplication::setPalette(QtAppearance::palette(ColorAppearance::Dark));
    QCoreApplication::sendPostedEvents(); // widgets take the new palette from the queue
    EXPECT_EQ(title->textColor(), Palette::color(title->color(), ColorAppearance::Dark));
    QApplication::setPalette(original);
    QCoreApplication::sendPostedEvents();
}

} // namespace
} // namespace sw
