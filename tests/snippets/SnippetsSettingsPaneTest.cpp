/*
 * Drives the snippet settings pane through its fields, buttons and rows, and compares what it
 * shows with what the manager holds. Edits stay in the fields until save() checks them and passes
 * them to the manager; toggling and deleting act on the manager at once. Changes made directly on
 * the manager show up in the pane too. The pane works on the fixture's manager, so it is built
 * after it and destroyed before it.
 */
#include "snippets/SnippetsSettingsPane.h"
#include "SnippetFixture.h"
#include "support/AccessibleEvents.h"
#include "support/TabChain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>

namespace sw {
namespace {

using test::SnippetFixture;

class SnippetsSettingsPaneTest : public SnippetFixture
{
protected:
    void SetUp() override
    {
        // The base step creates the defaults that store() writes to; the list must be stored
        // before the manager starts, and the manager must exist before the pane.
        SnippetFixture::SetUp();
        store({em, email, off});
        startManager();
        pane = std::make_unique<SnippetsSettingsPane>(*manager);
    }
    void TearDown() override
    {
        pane.reset();
        // Widgets released with deleteLater() wait for an event loop, and none runs here, so their
        // deletion is carried out now instead of leaking into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SnippetFixture::TearDown();
    }

    void fill(const QString &name, const QString &trigger, const QString &content)
    {
        pane->nameField()->setText(name);
        pane->triggerField()->setText(trigger);
        pane->contentField()->setPlainText(content);
    }

    // The triggers of em and email clash on purpose. They go straight into the defaults, past the
    // checks of the editor, and the clash cases below depend on them.
    Snippet em = snippet(QStringLiteral(";;em"), QStringLiteral("me@example.com"));
    Snippet email = snippet(QStringLiteral(";;email"), QStringLiteral("mail"));
    Snippet off = snippet(QStringLiteral("xx"), QStringLiteral("off"), false);
    std::unique_ptr<SnippetsSettingsPane> pane;
};

TEST_F(SnippetsSettingsPaneTest, StartsEmptyAndListsEverySnippet)
{
    EXPECT_FALSE(pane->showsEditor());
    EXPECT_EQ(pane->rows().size(), 3);
    // The badge counts enabled snippets, not rows: em and email but not off, so 2 of 3.
    EXPECT_EQ(pane->badgeText(), QStringLiteral("2"));
    EXPECT_FALSE(pane->deleteButton()->isEnabled());
    manager->toggleSnippet(em.id);
    manager->toggleSnippet(email.id);
    EXPECT_EQ(pane->badgeText(), QStringLiteral("0"));
}

TEST_F(SnippetsSettingsPaneTest, SaveValidatesInOrder)
{
    pane->startCreating();
    EXPECT_EQ(pane->triggerField()->text(), QStringLiteral(";;"));
    struct Case
    {
        QString trigger;
        QString content;
        QString error;
    };
    const QString clash = QStringLiteral("Clashes with the trigger \u201C%1\u201D: one starts with "
                                         "the other, so the longer one could never fire");
    // Each error shows which check comes first. The trigger is trimmed before it is measured, so
    // \" a \" has one character. \";;em\" is both taken and a clash with \";;email\", and taken
    // wins. \";;\" begins both stored triggers, and the message names the first.
    const QList<Case> cases = {
        {" \t ", "c", "Trigger cannot be empty"},
        {" a ", "c", "Trigger must be at least 2 characters"},
        {";;new", "\n\n", "Content cannot be empty"},
        {";;em", "c", "This trigger is already used by another snippet"},
        {";;", "c", clash.arg(";;em")},
        {";;emailx", "c", clash.arg(";;em")},
        {"x", "c", "Trigger must be at least 2 characters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trigger.toStdString());
        fill(QStringLiteral("n"), c.trigger, c.content);
        pane->save();
        EXPECT_EQ(pane->editError(), c.error);
        // A refused save stays in creating mode, so the next case starts from the same state.
        EXPECT_TRUE(pane->isCreating());
    }
    EXPECT_EQ(manager->snippets().size(), 3);
}

// The Create (then Save) button keeps the focus: what it did, or why it refused, is told.
TEST_F(SnippetsSettingsPaneTest, CreateAndSaveTellWhatTheyDid)
{
    pane->show();
    pane->startCreating();
    test::AccessibleEvents heard;
    fill(QStringLiteral("n"), QStringLiteral("x"), QStringLiteral("c"));
    pane->save();
    fill(QStringLiteral("n"), QStringLiteral(";;new"), QStringLiteral("c"));
    pane->save();
    // Creating selected the new snippet, so this second save updates it and is announced as saved,
    // not created.
    pane->contentField()->setPlainText(QStringLiteral("changed"));
    pane->save();
    EXPECT_EQ(heard.announcements(), (QStringList{"Trigger must be at least 2 characters",
                                                  "Snippet created", "Snippet saved"}));
}

TEST_F(SnippetsSettingsPaneTest, CreateAppendsTrimsAndSelectsTheNewSnippet)
{
    pane->startCreating();
    // Outer blanks and line breaks are trimmed from all three fields, while the break between the
    // two content lines must survive.
    fill(QStringLiteral("\tSig "), QStringLiteral(" ;;sig\t"), QStringLiteral("\n\nBest,\nMe\n\n"));
    pane->save();
    ASSERT_EQ(manager->snippets().size(), 4);
    const Snippet created = manager->snippets().last();
    EXPECT_EQ(created.name, QStringLiteral("Sig"));
    EXPECT_EQ(created.trigger, QStringLiteral(";;sig"));
    EXPECT_EQ(created.content, QStringLiteral("Best,\nMe"));
    EXPECT_TRUE(created.isEnabled);
    EXPECT_EQ(pane->selectedSnippetId(), created.id);
    EXPECT_FALSE(pane->isCreating());
    EXPECT_EQ(pane->editError(), std::nullopt);
    // Stored at once.
    SnippetManager reloaded({*defaults, scheduler, pasteboard, &keystrokes, &monitor});
    EXPECT_EQ(reloaded.snippets().size(), 4);
}

TEST_F(SnippetsSettingsPaneTest, EditingKeepsItsOwnTriggerAndTogglesApart)
{
    // Rows follow the order of the manager's list, so the last one is the disabled snippet.
    pane->rows().last()->click();
    EXPECT_EQ(pane->selectedSnippetId(), off.id);
    EXPECT_EQ(pane->contentField()->toPlainText(), QStringLiteral("off"));
    EXPECT_EQ(pane->toggleButton()->text(), QStringLiteral("ENABLE"));
    EXPECT_EQ(pane->primaryButton()->text(), QStringLiteral("SAVE"));

    // The toggle must neither store the unsaved text nor reload the editor over it: the manager
    // still has \"off\" while the field keeps \"unsaved\".
    pane->contentField()->setPlainText(QStringLiteral("unsaved"));
    pane->toggleButton()->click();
    EXPECT_TRUE(manager->snippets().last().isEnabled);
    EXPECT_EQ(manager->snippets().last().content, QStringLiteral("off"));
    EXPECT_EQ(pane->contentField()->toPlainText(), QStringLiteral("unsaved"));
    EXPECT_EQ(pane->toggleButton()->text(), QStringLiteral("DISABLE"));
    EXPECT_EQ(pane->badgeText(), QStringLiteral("3"));

    // Its own trigger is not "taken".
    pane->save();
    EXPECT_EQ(pane->editError(), std::nullopt);
    EXPECT_EQ(manager->snippets().last().content, QStringLiteral("unsaved"));
    // Saving keeps the state set by the toggle and does not bring back the one the editor was
    // opened with.
    EXPECT_TRUE(manager->snippets().last().isEnabled);

    // Editing a trigger into a clash names the other snippet's trigger.
    pane->rows().first()->click();
    // Nothing was edited: em is refused as stored, because \";;email\" starts with its trigger and
    // only its own entry is left out of the check.
    pane->save();
    EXPECT_EQ(pane->editError(),
              QStringLiteral("Clashes with the trigger \u201C;;email\u201D: one starts with the "
                             "other, so the longer one could never fire"));
}

TEST_F(SnippetsSettingsPaneTest, DeletingTheSelectionShowsTheEmptyState)
{
    pane->selectSnippet(email.id);
    ASSERT_TRUE(pane->showsEditor());
    pane->deleteButton()->click();
    EXPECT_FALSE(pane->showsEditor());
    EXPECT_FALSE(pane->deleteButton()->isEnabled());
    EXPECT_EQ(manager->snippets(), (QList<Snippet>{em, off}));

    // A selection removed elsewhere shows the empty state too.
    pane->selectSnippet(off.id);
    manager->removeSnippet(off.id);
    EXPECT_FALSE(pane->showsEditor());
    // The id of the removed snippet stays selected, so showsEditor() tells whether there is
    // something to edit, not the id.
    EXPECT_EQ(pane->selectedSnippetId(), off.id);
}

// Tab goes down the list, its rows before the buttons under it, then down the editor; the
// scrolling views around the rows and the fields are no unnamed stops of their own.
TEST_F(SnippetsSettingsPaneTest, TabGoesDownTheListThenDownTheEditor)
{
    pane->resize(700, 500);
    pane->show();
    pane->activateWindow();
    // Keyboard focus needs an active window, so the test stops here if the window system grants
    // none.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    // Names equal triggers because snippet() fills both from one argument; a disabled row says so
    // at its end.
    const QString list =
        QStringLiteral("Snippets | ;;em, trigger ;;em | ;;email, trigger ;;email | "
                       "xx, trigger xx, disabled | Add snippet");
    // The rows run in order on one pane, so the last click also has to leave creating mode.
    // \"Delete snippet\" is a stop only with a snippet selected, since a disabled button takes no
    // focus.
    const struct
    {
        std::function<void()> open;
        QString stops;
    } table[] = {
        {[] {}, list},
        {[this] { pane->startCreating(); },
         list + QStringLiteral(" | Name | Trigger | Content | CREATE")},
        {[this] { pane->rows().at(1)->click(); },
         list + QStringLiteral(" | Delete snippet | Name | Trigger | Content | DISABLE | SAVE")},
    };
    for (const auto &row : table) {
        row.open();
        // Lets events queued by the change run before the chain is read.
        QApplication::processEvents();
        EXPECT_EQ(test::spokenChain(test::tabChain(pane->rows().first())).toStdString(),
                  row.stops.toStdString());
    }
}

} // namespace
} // namespace sw
