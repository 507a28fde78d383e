// The paste stack and snippets with the real program, typed into a text field of another
// process (this test), as a user would.
#include "support/XvfbSession.h"
#include "x11/ProgramSessionTest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using test::xdotool;

class TypingFeaturesEndToEndTest : public test::ProgramSessionTest
{
protected:
    void startProgramAndFocusField()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(focusField());
    }
};

TEST_F(TypingFeaturesEndToEndTest, PasteStackPastesCopiesInOrder)
{
    ASSERT_NO_FATAL_FAILURE(startProgramAndFocusField());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+c")}));
    // The stack's panel shows while it collects.
    ASSERT_TRUE(QTest::qWaitFor([this] { return programShowsAWindow(); }, 10000));
    const QStringList copies{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    for (const QString &text : copies) {
        copyWithXclip(text);
        // Two copies between two looks at the clipboard would be one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return newestContent() == text; }, 10000))
            << newestContent().toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return clipboardText() == QStringLiteral("A"); }, 5000))
        << clipboardText().toStdString();
    QString expected;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        expected += copies[i];
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return field.text() == expected; }, 5000))
            << field.text().toStdString();
        // The stack puts the next copy on the clipboard shortly after the paste.
        if (i + 1 < copies.size()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardText() == copies[i + 1]; }, 5000))
                << clipboardText().toStdString();
        }
    }
}

TEST_F(TypingFeaturesEndToEndTest, TypedTriggerBecomesTheSnippetAndTheClipboardComesBack)
{
    const QByteArray snippets =
        R"([{"id":"6F3C8A54-2D0B-4E51-9B0A-2C8D1E7F3A10","name":"Mail","trigger":";;em",)"
        R"("content":"me@example.com","isEnabled":true}])";
    writeDefaults(
        {{"StashwellSnippets", QJsonObject{{"base64", QString::fromLatin1(snippets.toBase64())}}}});
    ASSERT_NO_FATAL_FAILURE(startProgramAndFocusField());
    ASSERT_NO_FATAL_FAILURE(copyWithXclip(QStringLiteral("what I had before")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return history().size() == 1; }, 10000));

    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("Hi ;;em")}));
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return field.text() == QStringLiteral("Hi me@example.com"); }, 5000))
        << field.text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return clipboardText() == QStringLiteral("what I had before"); }, 5000))
        << clipboardText().toStdString();
    // Neither the snippet nor the restored content became a new clip.
    QTest::qWait(2000);
    const QJsonArray items = history();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().toObject().value(QStringLiteral("content")).toString(),
              QStringLiteral("what I had before"));
}

} // namespace
} // namespace sw
