#include "SnippetFixture.h"

namespace sw {
namespace {

using namespace std::chrono_literals;
using test::SnippetFixture;

class SnippetExpansionTest : public SnippetFixture
{
protected:
    void SetUp() override
    {
        SnippetFixture::SetUp();
        store({snippet(QStringLiteral(";;em"), QStringLiteral("me@example.com"))});
        startManager();
        manager->didWritePasteboard = [this] { ++writesReported; };
        manager->willSimulatePaste = [this] {
            EXPECT_EQ(keystrokes.pastes(), pastesAnnounced) << "announced before the paste";
            ++pastesAnnounced;
        };
        PasteboardContent earlier;
        earlier.setString(PasteboardType::String, QStringLiteral("before"));
        earlier.setData(PasteboardType::HTML, "<b>before</b>");
        pasteboard.simulateCopy(earlier);
    }

    int writesReported = 0;
    int pastesAnnounced = 0;
};

TEST_F(SnippetExpansionTest, ErasesTheTriggerPastesAndRestoresOnceRead)
{
    type(QStringLiteral(";;em"));
    EXPECT_TRUE(keystrokes.keys().isEmpty()) << "nothing happens inside the key's own turn";
    scheduler.advance(0ms);
    EXPECT_EQ(keystrokes.keys(), QList<quint32>(4, CarbonKey::Delete));
    EXPECT_EQ(keystrokes.pastes(), 0);

    scheduler.advance(50ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    EXPECT_TRUE(pasteboard.content().hasType(PasteboardType::Transient));
    EXPECT_EQ(keystrokes.pastes(), 1);
    EXPECT_EQ(writesReported, 1);
    EXPECT_EQ(pastesAnnounced, 1);

    // The target reads at once, but the earlier content waits for the minimum delay.
    monitor.readClipboard();
    scheduler.advance(190ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    scheduler.advance(10ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_EQ(pasteboard.content().dataForType(PasteboardType::HTML), "<b>before</b>");
    EXPECT_EQ(writesReported, 2);
}

TEST_F(SnippetExpansionTest, RestoresWhenReadLateOrAfterTheLongestWait)
{
    type(QStringLiteral(";;em"));
    scheduler.advance(50ms + 500ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    monitor.readClipboard();
    scheduler.advance(0ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));

    type(QStringLiteral(";;em"));
    scheduler.advance(50ms + 999ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    scheduler.advance(1ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
}

TEST_F(SnippetExpansionTest, ACopyMadeMeanwhileIsNeverOverwritten)
{
    type(QStringLiteral(";;em"));
    scheduler.advance(50ms);
    PasteboardContent copy;
    copy.setString(PasteboardType::String, QStringLiteral("copied meanwhile"));
    pasteboard.simulateCopy(copy);
    monitor.readClipboard();
    scheduler.advance(2s);
    EXPECT_EQ(clipboardText(), QStringLiteral("copied meanwhile"));
    EXPECT_EQ(writesReported, 1);
}

TEST_F(SnippetExpansionTest, AnEmptyClipboardKeepsTheSnippetWithTheTransientMark)
{
    pasteboard.simulateCopy({});
    type(QStringLiteral(";;em"));
    scheduler.advance(2s);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    EXPECT_TRUE(pasteboard.content().hasType(PasteboardType::Transient));
}

TEST_F(SnippetExpansionTest, OurOwnKeysAndClicksLeaveNothingBehind)
{
    type(QStringLiteral(";;e"));
    monitor.click();
    type(QStringLiteral("m"));
    monitor.activateOtherApplication();
    scheduler.advance(2s);
    EXPECT_EQ(keystrokes.pastes(), 0);

    type(QStringLiteral(";;em"));
    scheduler.advance(2s);
    // The posted Backspaces and Ctrl+V come back through the monitor harmlessly.
    for (int i = 0; i < 4; ++i)
        monitor.press(CarbonKey::Delete, QStringLiteral("\b"));
    monitor.press(CarbonKey::V, QStringLiteral("\x16"), Qt::ControlModifier);
    type(QStringLiteral("m"));
    scheduler.advance(2s);
    EXPECT_EQ(keystrokes.pastes(), 1);
}

TEST_F(SnippetExpansionTest, MultiCharacterTriggersEraseOneKeyPerCharacter)
{
    manager->setSnippets({snippet(QStringLiteral("\U0001F1E9\U0001F1EA!"), QStringLiteral("x"))});
    monitor.press(std::nullopt, QStringLiteral("\U0001F1E9\U0001F1EA"));
    monitor.press(std::nullopt, QStringLiteral("!"));
    scheduler.advance(0ms);
    EXPECT_EQ(keystrokes.keys().size(), 2);
}

} // namespace
} // namespace sw
