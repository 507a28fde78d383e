/*
 * Checks which actions an item offers and what each does when run. Titles come from the detected
 * kinds, in detection order, and running an action ends in a clipboard write, an opened link or a
 * revealed file. Copies are confirmed with a message, while opening and revealing stay silent and
 * leave the clipboard alone. The tests read these effects from the fixture's in-memory services.
 */
#include "QuickActionsFixture.h"

#include <QDir>

namespace sw {
namespace {

using test::textItem;

class QuickActionsTest : public test::QuickActionsFixture
{
};

TEST_F(QuickActionsTest, EachKindOffersItsActionsInDetectionOrder)
{
    // A colour offers the two forms it isn't written in. The JSON text with an rgb colour inside
    // gets the actions of both kinds, the colour's first.
    const std::pair<const char *, QStringList> table[] = {
        {"#3366CC", {"Copy as RGB", "Copy as HSL"}},
        {"rgb(255, 0, 1)", {"Copy as Hex", "Copy as HSL"}},
        {"hsl(0, 0%, 30%)", {"Copy as Hex", "Copy as RGB"}},
        {"[\"rgb(1, 2, 3)\"]",
         {"Copy as Hex", "Copy as HSL", "Pretty Print", "Minify", "Copy as String"}},
        {"ada@example.io", {"Compose Email", "Copy Address"}},
        {"+1 (555) 123-4567", {"Call via FaceTime", "Copy Digits Only"}},
        {"if (a) {\n  b();\n}", {"Copy Without Indentation", "Wrap in Code Block"}},
        {"~/Documents/report.pdf",
         {"Open in Files", "Copy Filename Only", "Copy Parent Directory"}},
        {"nothing to do here", {}},
    };
    for (const auto &[text, expected] : table)
        EXPECT_EQ(titles(textItem(QString::fromUtf8(text))), expected) << text;
    EXPECT_TRUE(
        titles(textItem(QStringLiteral("#3366CC"), ClipboardItem::ClipboardType::Url)).isEmpty());

    const QList<QuickAction> first = quickActions.actions(textItem(QStringLiteral("#3366CC")));
    const QList<QuickAction> second = quickActions.actions(textItem(QStringLiteral("#3366CC")));
    EXPECT_EQ(first.at(0).icon, QStringLiteral("paintpalette"));
    EXPECT_EQ(first.at(1).icon, QStringLiteral("paintpalette.fill"));
    // Ids are made anew on each call, even for the same text, so they can't be used to find an
    // action again in a later list.
    EXPECT_NE(first.at(0).id, second.at(0).id);
}

TEST_F(QuickActionsTest, CopyActionsPutTheirTextOnTheClipboardAndSayCopied)
{
    struct Row
    {
        const char *item;
        const char *title;
        const char *copied;
    };
    const QString home = QDir::homePath();
    // Minify keeps the members in their written order, while Pretty Print sorts them by key. Both
    // keep numbers digit by digit: 12345678901234567890 is beyond a signed 64-bit integer, and
    // 9007199254740993.5 lies above 2^53, where a double has no halves left. Copy as String
    // escapes the text as it stands, so its line break becomes \n and an already escaped quote
    // gets three backslashes. A lightness of 30% is 76.5, rounded to 77, which is 4D in hex.
    const Row table[] = {
        {"#3366CC", "Copy as RGB", "rgb(51, 102, 204)"},
        {"#3366CC", "Copy as HSL", "hsl(220, 60%, 50%)"},
        {"rgb(255, 0, 1)", "Copy as Hex", "#FF0001"},
        {"rgb(255, 0, 1)", "Copy as HSL", "hsl(360, 100%, 50%)"},
        {"hsl(0, 0%, 30%)", "Copy as Hex", "#4D4D4D"},
        {"hsl(220, 60%, 50%)", "Copy as RGB", "rgb(51, 102, 204)"},
        {"ada@example.io", "Copy Address", "ada@example.io"},
        {" +1 (555) 123-4567 ", "Copy Digits Only", "+15551234567"},
        {"{\"b\": 1,\n \"a\": {\"id\": 12345678901234567890}}", "Minify",
         "{\"b\":1,\"a\":{\"id\":12345678901234567890}}"},
        {"{\"b\": 1, \"a\": 9007199254740993.5}", "Pretty Print",
         "{\n  \"a\": 9007199254740993.5,\n  \"b\": 1\n}"},
        {"{\"q\": \"say \\\"hi\\\"\",\n\"p\": \"/x\"}", "Copy as String",
         "{\\\"q\\\": \\\"say \\\\\\\"hi\\\\\\\"\\\",\\n\\\"p\\\": \\\"/x\\\"}"},
        {"x = {\n  y;\n}", "Wrap in Code Block", "```\nx = {\n  y;\n}\n```"},
        {"/Users/me/report.pdf", "Copy Filename Only", "report.pdf"},
        {"/Users/me/report.pdf", "Copy Parent Directory", "/Users/me"},
    };
    for (const Row &row : table) {
        // The pasteboard is shared by all rows, so the count is read before each run. Exactly one
        // more afterwards means that an action writes once, not once per type or step.
        const qint64 before = pasteboard.changeCount();
        ASSERT_TRUE(run(textItem(QString::fromUtf8(row.item)), QString::fromUtf8(row.title)))
            << row.item << " / " << row.title;
        EXPECT_EQ(clipboardText(), QString::fromUtf8(row.copied)) << row.item << " / " << row.title;
        EXPECT_EQ(pasteboard.content().types, QStringList{PasteboardType::String});
        EXPECT_EQ(pasteboard.changeCount(), before + 1);
        EXPECT_EQ(feedback.message(), QStringLiteral("Copied!"));
    }
    // Kept out of the table because the expected text depends on the home folder of whoever runs
    // the test. The tilde is expanded before the parent is taken.
    ASSERT_TRUE(run(textItem(QStringLiteral("~/Documents/report.pdf")),
                    QStringLiteral("Copy Parent Directory")));
    EXPECT_EQ(clipboardText(), home + QStringLiteral("/Documents"));
}

TEST_F(QuickActionsTest, CopyWithoutIndentationWorksOnTheItemsOwnLines)
{
    // Blank edge lines go first, then the common indentation. In the first row the content must
    // not be trimmed as a whole: that would strip the four spaces before "if", the smallest
    // indentation would become 0 and the other lines would keep theirs.
    const std::pair<const char16_t *, const char16_t *> table[] = {
        {u"\n\n    if (a) {\n        b();\n    }\n\n", u"if (a) {\n    b();\n}"},
        {u"\t\tfor (;;) {\n\t\t\tx();\n\t\t}", u"for (;;) {\n\tx();\n}"},
        {u"    f() {\r\n        g();\r\n    }\r\n", u"f() {\n    g();\n}"},
        {u"  a();\n\n      b();\n  c();", u"a();\n\n    b();\nc();"},
        {u"x() {\n    y();\n}", u"x() {\n    y();\n}"},
    };
    for (const auto &[content, copied] : table) {
        ASSERT_TRUE(
            run(textItem(QString::fromUtf16(content)), QStringLiteral("Copy Without Indentation")))
            << QString::fromUtf16(content).toStdString();
        EXPECT_EQ(clipboardText(), QString::fromUtf16(copied))
            << QString::fromUtf16(content).toStdString();
    }
}

TEST_F(QuickActionsTest, JsonThatCannotBeRewrittenLeavesTheClipboardAlone)
{
    PasteboardContent previous;
    previous.setString(PasteboardType::String, QStringLiteral("keep me"));
    pasteboard.simulateCopy(previous);
    // Read after the simulated copy, which may count as a change itself.
    const qint64 count = pasteboard.changeCount();
    // Called directly with no result, because text that isn't valid JSON is never offered a JSON
    // action and so can't get here through run().
    quickActions.copyJsonResult(std::nullopt);
    scheduler.runPending();
    EXPECT_EQ(clipboardText(), QStringLiteral("keep me"));
    EXPECT_EQ(pasteboard.changeCount(), count);
    EXPECT_EQ(feedback.message(), QStringLiteral("Invalid JSON"));

    // A document nested deeper than can be rewritten is no JSON, so it offers no JSON actions.
    const QString deep = QString(JsonReformatter::maximumDepth + 1, u'[') +
                         QString(JsonReformatter::maximumDepth + 1, u']');
    // One level over the limit on both sides: the brackets balance, so only the depth speaks
    // against this text.
    EXPECT_TRUE(titles(textItem(deep)).isEmpty());
}

TEST_F(QuickActionsTest, MailAndCallOpenLinksWithoutFeedback)
{
    ASSERT_TRUE(run(textItem(QStringLiteral("ada@example.io")), QStringLiteral("Compose Email")));
    ASSERT_TRUE(
        run(textItem(QStringLiteral("+1 (555) 123-4567")), QStringLiteral("Call via FaceTime")));
    // The call link is built from the digits with the leading plus, not from the text with its
    // spaces and parentheses.
    EXPECT_EQ(workspace.openedURLs(), (QList<QUrl>{QUrl(QStringLiteral("mailto:ada@example.io")),
                                                   QUrl(QStringLiteral("facetime:+15551234567"))}));
    EXPECT_EQ(feedback.message(), std::nullopt);
    EXPECT_EQ(pasteboard.writeCount(), 0);

    // "%zz" is no valid percent escape, so no link comes out of this text and the count of opened
    // ones stays at 2.
    quickActions.openURL(QStringLiteral("mailto:"), QStringLiteral("a b%zz"));
    EXPECT_EQ(workspace.openedURLs().size(), 2);
}

TEST_F(QuickActionsTest, OpenInFilesRevealsTheExpandedPathAndNeverCopies)
{
    ASSERT_TRUE(
        run(textItem(QStringLiteral("~/Documents/report.pdf")), QStringLiteral("Open in Files")));
    // The file manager is handed a full path, since a tilde means nothing outside a shell or code
    // that expands it.
    EXPECT_EQ(workspace.revealedFiles(),
              QStringList{QDir::homePath() + QStringLiteral("/Documents/report.pdf")});
    EXPECT_TRUE(workspace.openedURLs().isEmpty());
    EXPECT_EQ(pasteboard.writeCount(), 0);
    EXPECT_EQ(feedback.message(), std::nullopt);
}

TEST_F(QuickActionsTest, ActionsDoNothingOnceTheQuickActionsAreGone)
{
    // A separate object is used because the fixture's own quickActions lives until the test is
    // over. The services outlive this one, so a late write would still be counted.
    auto owned = std::make_unique<QuickActions>(
        QuickActionServices{pasteboard, workspace, feedback, scheduler});
    const QList<QuickAction> actions = owned->actions(textItem(QStringLiteral("#3366CC")));
    owned.reset();
    // The list is a copy that outlives its maker, as in a menu left open. The action must notice
    // that its QuickActions is gone and return before using it; the item passed in doesn't matter.
    actions.at(0).action(textItem(QString()));
    scheduler.runPending();
    EXPECT_EQ(pasteboard.writeCount(), 0);
}

} // namespace
} // namespace sw
