// A setting whose change removes data, as a keyboard and screen-reader user meets it: the
// history-size box changes only by a choice made in its list, and its value is read and heard.
#include "core/ClipboardManager.h"
#include "core/SettingsManager.h"
#include "settings/panes/StorageSettingsPane.h"
#include "settings/window/SettingsSection.h"
#include "settings/window/SettingsWindow.h"
#include "shell/SettingsWindowController.h"
#include "support/XvfbSession.h"
#include "x11/AtSpiInProcessTest.h"
#include "x11/WaitTimes.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

namespace sw::test {
namespace {

class SettingsChoiceX11Test : public AtSpiInProcessTest
{
protected:
    static bool key(const QString &keys)
    {
        int rc = -1;
        XvfbSession::run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}, 5000, {}, &rc);
        return rc == 0;
    }
};

TEST_F(SettingsChoiceX11Test, HistorySizeChangesOnlyByAChoiceInItsListAndIsHeard)
{
    for (int i = 0; i < 30; ++i) {
        ClipboardItem item;
        item.content = QStringLiteral("item %1").arg(i);
        item.type = ClipboardItem::ClipboardType::Text;
        item.timestamp = QDateTime::currentDateTimeUtc();
        app->clipboardManager().addToHistory(item);
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app->clipboardManager().history().size() == 30; }, WaitMs));
    app->openSettings();
    SettingsWindow *settings = app->settingsWindow()->window();
    ASSERT_NE(settings, nullptr);
    settings->selectSection(SettingsSection::Storage);
    auto *pane = settings->findChild<StorageSettingsPane *>();
    ASSERT_NE(pane, nullptr);
    QComboBox *picker = pane->historySizePicker();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    settings->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    picker->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->hasFocus(); }, WaitMs));

    // Read as Orca reads a combo box's value: its text, beside its name.
    const auto box =
        waitForNode(nodeWith(QStringLiteral("combo box"), QStringLiteral("Max history size")),
                    QStringLiteral("the history-size box"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text.value_or(QString()), QStringLiteral("Unlimited"))
        << box->toString().toStdString();

    // Down opens the list on the current entry, heard as the focus; nothing is trimmed.
    client.clearEvents();
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->view()->isVisible(); }, WaitMs));
    EXPECT_TRUE(waitForEvent(
        [](const AtSpiEvent &e) {
            return e.type == QStringLiteral("object:state-changed:focused") && e.detail1 == 1 &&
                   e.source.name == QStringLiteral("Unlimited");
        },
        QStringLiteral("the entry the list opens on")));
    EXPECT_EQ(app->settingsManager().maxHistorySize(), 0);
    EXPECT_EQ(app->clipboardManager().history().size(), 30);
    // Escape leaves it as it was.
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->view()->isVisible(); }, WaitMs));
    EXPECT_EQ(app->settingsManager().maxHistorySize(), 0);

    // Down, Down in the list, Return: "25" is chosen, and heard as the box takes the focus back.
    client.clearEvents();
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->view()->isVisible(); }, WaitMs));
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app->settingsManager().maxHistorySize() == 25; }, WaitMs));
    const auto heard = waitForEvent(
        [](const AtSpiEvent &e) {
            return e.type == QStringLiteral("object:state-changed:focused") && e.detail1 == 1 &&
                   e.source.role == QStringLiteral("combo box");
        },
        QStringLiteral("the box focused again with its value"));
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->source.text.value_or(QString()), QStringLiteral("25"))
        << heard->toString().toStdString();
}

} // namespace
} // namespace sw::test
