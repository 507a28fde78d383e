/*
 * Feeds key presses to a TypedBuffer and checks which snippet the last key expands and what text
 * is left. Typed text is appended and compared with the enabled triggers; an expansion, a chord or
 * a caret key empties the buffer, and Delete takes back one character. The buffer belongs to the
 * fixture, so tests that run several sequences clear it in between.
 */
#include "snippets/TypedBuffer.h"
#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

// One key: a character typed, or a named key with the text X11 gives it.
struct Key
{
    std::optional<quint32> code;
    QString text;
    Qt::KeyboardModifiers modifiers = {};
};

// Goes by code unit, so an accent spelled as a combining mark arrives as a key of its own after
// its letter.
QList<Key> typed(const QString &text)
{
    QList<Key> keys;
    for (const QChar c : text)
        keys.append({std::nullopt, QString(c)});
    return keys;
}

// The key brings text of its own, so it has to be recognised by its code or \"\\b\" would land in
// the buffer.
const Key Backspace{CarbonKey::Delete, QStringLiteral("\b")};

Snippet make(const QString &trigger, const QString &content, bool enabled = true)
{
    Snippet s;
    s.trigger = trigger;
    s.content = content;
    s.isEnabled = enabled;
    return s;
}

struct Case
{
    const char *name;
    QList<Key> keys;
    std::optional<QString> expanded; // content of the snippet the last key expands
    QString bufferAfter;
};

class TypedBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list is built for conflicts: two equal triggers, one that ends with another, a
        // disabled one, and an empty one that would match after any key if it were not passed
        // over.
        buffer.setSnippets({make(QStringLiteral(";;e"), QStringLiteral("short")),
                            make(QStringLiteral("mail"), QStringLiteral("first mail")),
                            make(QStringLiteral("mail"), QStringLiteral("second mail")),
                            make(QStringLiteral("xmail"), QStringLiteral("longest")),
                            make(QStringLiteral(";;off"), QStringLiteral("off"), false),
                            make(QString(), QStringLiteral("empty")),
                            make(QStringLiteral("caf\u00e9"), QStringLiteral("coffee"))});
    }

    // Reports the outcome of the last key only; an expansion by an earlier key is overwritten.
    std::optional<QString> run(const QList<Key> &keys)
    {
        std::optional<QString> expanded;
        for (const Key &key : keys) {
            const auto chosen = buffer.handleKey({key.code, key.text, key.modifiers});
            expanded = chosen ? std::optional(chosen->content) : std::nullopt;
        }
        return expanded;
    }

    TypedBuffer buffer;
};

TEST_F(TypedBufferTest, KeySequences)
{
    // In the Delete case the buffer goes from \";;x\" to \";;\" to \";;e\", which expands and
    // leaves nothing. After a chord the \";;\" is gone, so \"e\" stands alone and matches no
    // trigger. Shift is no chord: its \"e\" still completes \";;e\".
    const QList<Case> cases = {
        {"trigger", typed(";;e"), "short", ""},
        {"shift does not matter", typed(";;") + QList<Key>{{std::nullopt, "e", Qt::ShiftModifier}},
         "short", ""},
        {"wrong key, Delete, right key", typed(";;x") + QList<Key>{Backspace} + typed("e"), "short",
         ""},
        {"Delete on an empty buffer", QList<Key>{Backspace}, std::nullopt, ""},
        {"ties go to the first", typed("mail"), "first mail", ""},
        {"longest trigger wins", typed("xmail"), "longest", ""},
        {"disabled never expands", typed(";;off"), std::nullopt, ";;off"},
        {"composed and decomposed are equal", typed("cafe\u0301"), "coffee", ""},
        {"keys without text change nothing",
         typed(";;") + QList<Key>{{CarbonKey::Shift, {}}, {std::nullopt, {}}} + typed("e"), "short",
         ""},
        {"Ctrl chord empties",
         typed(";;") + QList<Key>{{9, "\x16", Qt::ControlModifier}} + typed("e"), std::nullopt,
         "e"},
        {"Alt chord empties", typed(";;") + QList<Key>{{0, "a", Qt::AltModifier}} + typed("e"),
         std::nullopt, "e"},
        {"Super chord empties", typed(";;") + QList<Key>{{0, "a", Qt::MetaModifier}} + typed("e"),
         std::nullopt, "e"},
        {"a dead key types nothing", typed("caf") + QList<Key>{{14, {}}}, std::nullopt, "caf"},
        {"Return is a character", typed(";;\r"), std::nullopt, ";;\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases without an expansion, such as \";;off\", leave text behind that would run into the
        // next one.
        buffer.clear();
        EXPECT_EQ(run(c.keys), c.expanded);
        EXPECT_EQ(buffer.text(), c.bufferAfter);
    }
}

TEST_F(TypedBufferTest, TheTenCaretKeysEmptyTheBuffer)
{
    const quint32 codes[] = {123, 124, 125, 126, 53, 115, 119, 116, 121, 117};
    for (const quint32 code : codes) {
        SCOPED_TRACE(code);
        buffer.clear();
        // These keys carry no text, just like Shift in the cases above, so only the code can tell
        // that they empty the buffer.
        run(typed(";;") + QList<Key>{{code, {}}});
        EXPECT_TRUE(buffer.text().isEmpty());
        EXPECT_EQ(run(typed("e")), std::nullopt);
    }
}

TEST_F(TypedBufferTest, KeepsTheLastFiftyCharacters)
{
    // The letters run in alphabetical order, so no trigger is completed on the way; the 50 kept
    // start at index 10, the letter k.
    QString sixty;
    for (int i = 0; i < 60; ++i)
        sixty.append(QChar(u'a' + i % 26));
    run(typed(sixty));
    EXPECT_EQ(buffer.text(), sixty.right(50));

    // Counted in whole characters: a flag is one character of four code units.
    buffer.clear();
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    for (int i = 0; i < 60; ++i)
        buffer.handleKey({std::nullopt, flag, {}});
    // Fifty flags make 200 code units; Delete then removes a whole flag, which leaves 196, not
    // 199.
    EXPECT_EQ(buffer.text().size(), 50 * flag.size());
    buffer.handleKey({CarbonKey::Delete, QStringLiteral("\b"), {}});
    EXPECT_EQ(buffer.text().size(), 49 * flag.size());
}

} // namespace
} // namespace sw
