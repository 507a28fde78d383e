/*
 * Checks the drawer's key hints for three combinations of flags, and the trailing hint, which is
 * absent when its flag is true.
 */
#include "drawer/panel/DrawerKeyHints.h"
#include "ui/KeyHintBar.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

// Flattens each hint to keys, a space and the label, so one list comparison covers wording and
// order together.
QStringList shown(const QList<KeyHint> &hints)
{
    QStringList out;
    for (const KeyHint &hint : hints)
        out.append(KeyHintBar::chipText(hint) + u' ' + hint.label);
    return out;
}

TEST(DrawerKeyHintsTest, HintsDependOnModeAndPinboards)
{
    EXPECT_EQ(shown(drawerKeyHints(true, true, true)),
              (QStringList{u"←→ Browse results"_qs, u"↩ Paste"_qs, u"esc Clear search"_qs}));
    EXPECT_EQ(shown(drawerKeyHints(false, false, false)),
              (QStringList{u"↩ Paste"_qs, u"Shift+↩ Plain text"_qs, u"Ctrl+C Copy"_qs,
                           u"space Preview"_qs, u"hold space Edit"_qs, u"⌫ Delete"_qs}));
    const QList<KeyHint> pinboard = drawerKeyHints(false, true, true);
    // Asserted first because entries 5 and 6 are read below.
    ASSERT_EQ(pinboard.size(), 7);
    EXPECT_EQ(pinboard[5].label, u"Unpin"_qs);
    EXPECT_EQ(shown({pinboard[6]}), QStringList{u"Ctrl+←→ Pinboards"_qs});

    EXPECT_EQ(drawerKeyHintsTrailing(false), u"Type to search"_qs);
    EXPECT_FALSE(drawerKeyHintsTrailing(true));
}

} // namespace
} // namespace sw
