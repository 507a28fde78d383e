/*
 * Checks how the snippet manager stores, watches, edits and merges its list. A test either assigns
 * the list with setSnippets() or writes it into the defaults before a manager is built, then
 * compares the live list with the stored bytes and the reported ids. A second manager built over
 * the same defaults plays the part of a restart. Assigning a list does not save it, so tests that
 * look at stored bytes save first.
 */
#include "SnippetFixture.h"

#include <QSignalSpy>

namespace sw {
namespace {

using test::SnippetFixture;

class SnippetManagerTest : public SnippetFixture
{
};

TEST_F(SnippetManagerTest, SavedListLoadsAgainWithEveryField)
{
    Snippet a = snippet(QStringLiteral(";;em"), QStringLiteral("me@example.com"));
    // The quotes here and the line break in the next content need escaping in JSON, so the round
    // trip covers that as well.
    a.name = QStringLiteral("Mail \"work\"");
    Snippet b = snippet(QStringLiteral(";;sig"), QStringLiteral("Best,\nMe"), false);
    startManager().setSnippets({a, b});
    manager->saveSnippets();
    const QByteArray stored = *defaults->dataForKey(SnippetManager::StorageKey);
    // The line break inside the second content is stored escaped, so a raw newline byte could only
    // come from indented output.
    EXPECT_FALSE(stored.contains('\n')) << "compact";
    // Ids are written in upper case without braces, whatever case QUuid prints.
    EXPECT_TRUE(stored.contains(a.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));

    SnippetManager reloaded({*defaults, scheduler, pasteboard, &keystrokes, &monitor});
    EXPECT_EQ(reloaded.snippets(), (QList<Snippet>{a, b}));
}

TEST_F(SnippetManagerTest, UnreadableStoredListLoadsEmptyAndIsKeptAside)
{
    const QByteArray valid = encodeSnippets({snippet(QStringLiteral(";;a"))});
    QByteArray missingKey = valid;
    // The comma goes with the key, so the JSON stays well formed and the absent field is the only
    // thing wrong with it.
    missingKey.replace(",\"isEnabled\":true", "");
    QByteArray badId = valid;
    badId.replace("\"id\":\"", "\"id\":\"zz");
    // The cases fail at different depths: no JSON at all, an object where the array belongs, an
    // element that is no object, a missing field, an id that is no UUID, and a number where the
    // name should be a string.
    const QList<QByteArray> cases = {
        "not json",
        "{}",
        "[1]",
        missingKey,
        badId,
        "[{\"id\":\"6F3C8A54-2D0B-4E51-9B0A-2C8D1E7F3A10\",\"name\":1,\"trigger\":\"t\","
        "\"content\":\"c\",\"isEnabled\":true}]"};
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        // Drops what the previous round set aside, so the check below can pass only on the bytes
        // of this round.
        defaults->removeObject(SnippetManager::CorruptKey);
        defaults->setValue(SnippetManager::StorageKey, bytes);
        SnippetManager loaded({*defaults, scheduler, pasteboard, &keystrokes, &monitor});
        EXPECT_TRUE(loaded.snippets().isEmpty());
        // Loading writes nothing back.
        EXPECT_EQ(defaults->dataForKey(SnippetManager::StorageKey), bytes);
        // Saving replaces the unread bytes with an empty list, so by then a copy of them must be
        // under CorruptKey or the user's data would be lost.
        loaded.saveSnippets();
        EXPECT_EQ(defaults->dataForKey(SnippetManager::CorruptKey), bytes);
        EXPECT_EQ(defaults->dataForKey(SnippetManager::StorageKey), QByteArray("[]"));
    }
}

TEST_F(SnippetManagerTest, ExtraKeysAreIgnoredAndDroppedOnSave)
{
    QByteArray bytes = encodeSnippets({snippet(QStringLiteral(";;a"))});
    // This replaces every brace that opens; with one snippet and no brace in its fields, exactly
    // one object gets the extra key.
    bytes.replace("{", "{\"colour\":\"blue\",");
    defaults->setValue(SnippetManager::StorageKey, bytes);
    startManager();
    ASSERT_EQ(manager->snippets().size(), 1);
    manager->saveSnippets();
    EXPECT_FALSE(defaults->dataForKey(SnippetManager::StorageKey)->contains("colour"));
    // An unknown key does not make the list unreadable, so nothing is set aside.
    EXPECT_FALSE(defaults->contains(SnippetManager::CorruptKey));
}

TEST_F(SnippetManagerTest, KeysAreWatchedExactlyWhileASnippetIsEnabled)
{
    Snippet off = snippet(QStringLiteral(";;a"), QStringLiteral("x"), false);
    store({off});
    startManager();
    EXPECT_FALSE(manager->isMonitoring());
    EXPECT_FALSE(monitor.isListening());

    manager->toggleSnippet(off.id);
    EXPECT_TRUE(monitor.isListening());
    type(QStringLiteral(";;"));
    // Disabling the only enabled snippet stops the listening with \";;\" already typed.
    manager->toggleSnippet(off.id);
    EXPECT_FALSE(monitor.isListening());
    manager->toggleSnippet(off.id);
    // The buffer was emptied when watching stopped: ";;" + "a" does not expand.
    type(QStringLiteral("a"));
    // Runs two virtual seconds of scheduled work, so an expansion that was merely delayed would
    // still show up here.
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_TRUE(keystrokes.keys().isEmpty());
    EXPECT_EQ(keystrokes.pastes(), 0);
}

TEST_F(SnippetManagerTest, OperationsSaveAndNotifyAsDocumented)
{
    Snippet a = snippet(QStringLiteral(";;a"));
    Snippet b = snippet(QStringLiteral(";;b"));
    startManager().setSnippets({a, b});
    EXPECT_FALSE(defaults->contains(SnippetManager::StorageKey)) << "assignment does not save";
    QList<QUuid> deleted;
    manager->onSnippetsDeleted = [&deleted](const QList<QUuid> &ids) { deleted += ids; };

    const QUuid unknown = QUuid::createUuid();
    // With an unknown id, removeSnippet() leaves the defaults untouched, while deleteSnippet()
    // saves and reports the id all the same.
    manager->removeSnippet(unknown);
    EXPECT_FALSE(defaults->contains(SnippetManager::StorageKey));
    manager->deleteSnippet(unknown);
    EXPECT_TRUE(defaults->contains(SnippetManager::StorageKey));
    EXPECT_EQ(deleted, QList<QUuid>{unknown});

    // The copy keeps the id of a, so the upsert replaces the first entry in place; the snippet
    // with a new id further down goes to the end.
    Snippet changed = a;
    changed.content = QStringLiteral("new");
    manager->upsertRemoteSnippet(changed);
    EXPECT_EQ(manager->snippets(), (QList<Snippet>{changed, b}));
    Snippet remote = snippet(QStringLiteral(";;r"));
    manager->upsertRemoteSnippet(remote);
    EXPECT_EQ(manager->snippets().last(), remote);

    manager->removeSnippet(b.id);
    EXPECT_EQ(deleted, QList<QUuid>{unknown}) << "removal from sync is not sent back";
    EXPECT_EQ(manager->snippets(), (QList<Snippet>{changed, remote}));
    // An update never adds: an id that is not in the list leaves the list as it was.
    manager->updateSnippet(snippet(QStringLiteral(";;zz"))); // unknown id
    EXPECT_EQ(manager->snippets().size(), 2);
}

TEST_F(SnippetManagerTest, TriggerTakenAndClashTests)
{
    Snippet em = snippet(QStringLiteral(";;em"));
    Snippet email = snippet(QStringLiteral(";;email"));
    startManager().setSnippets({em, email});

    struct Case
    {
        QString trigger;
        // Id of a snippet to leave out of the comparison, as when its own trigger is being edited.
        std::optional<QUuid> excluding;
        std::optional<QString> clash;
    };
    // A clash means that one trigger starts with the other; equal triggers do not count, so
    // \";;em\" yields \";;email\" even when nothing is excluded. \";;emailx\" starts with both
    // stored triggers and the first in the list is named. The empty trigger clashes with nothing,
    // though every string starts with it.
    const QList<Case> clashes = {{";;e", {}, ";;em"},          {";;em", {}, ";;email"},
                                 {";;em", em.id, ";;email"},   {";;emailx", {}, ";;em"},
                                 {"", {}, std::nullopt},       {";;x", {}, std::nullopt},
                                 {";;email", email.id, ";;em"}};
    for (const Case &c : clashes) {
        SCOPED_TRACE(c.trigger.toStdString());
        EXPECT_EQ(manager->clashingTrigger(c.trigger, c.excluding), c.clash);
    }
    // Equality is the business of isTriggerTaken(): it respects case and can skip one id.
    EXPECT_TRUE(manager->isTriggerTaken(QStringLiteral(";;em")));
    EXPECT_FALSE(manager->isTriggerTaken(QStringLiteral(";;EM")));
    EXPECT_FALSE(manager->isTriggerTaken(QStringLiteral(";;em"), em.id));
    // Canonically equivalent spellings are the same trigger.
    manager->setSnippets({snippet(QStringLiteral(";;caf\u00e9"))});
    EXPECT_TRUE(manager->isTriggerTaken(QStringLiteral(";;cafe\u0301")));
    // A prefix must end on a whole character: "e" is not a prefix of "é" spelled e + accent.
    EXPECT_EQ(manager->clashingTrigger(QStringLiteral(";;cafe")), std::nullopt);
}

TEST_F(SnippetManagerTest, MergeAddsOnlyNewNonClashingSnippets)
{
    Snippet existing = snippet(QStringLiteral(";;em"));
    startManager().setSnippets({existing});
    manager->saveSnippets();
    const QByteArray before = *defaults->dataForKey(SnippetManager::StorageKey);

    // An id already in the list and an empty import both add nothing, and the stored bytes stay
    // the same.
    EXPECT_EQ(manager->mergeImportedSnippets({existing}), 0);
    EXPECT_EQ(manager->mergeImportedSnippets({}), 0);
    EXPECT_EQ(defaults->dataForKey(SnippetManager::StorageKey), before);

    Snippet a = snippet(QStringLiteral(";;x"), QStringLiteral("a"), false);
    Snippet b = snippet(QStringLiteral(";;x"), QStringLiteral("b"));
    Snippet clash = snippet(QStringLiteral(";;emx"));
    Snippet emptyOne = snippet(QString());
    Snippet emptyTwo = snippet(QString());
    // Candidates are checked in order, also against those just accepted. Here a takes \";;x\"
    // although it is disabled, so b is dropped; \";;emx\" starts with \";;em\"; the first empty
    // trigger gets in and the second repeats it. That leaves 2 added.
    EXPECT_EQ(manager->mergeImportedSnippets({a, b, clash, emptyOne, emptyTwo}), 2);
    EXPECT_EQ(manager->snippets(), (QList<Snippet>{existing, a, emptyOne}));
    // No saveSnippets() call comes before this: a merge that adds something saves by itself.
    EXPECT_NE(defaults->dataForKey(SnippetManager::StorageKey), before);
}

} // namespace
} // namespace sw
