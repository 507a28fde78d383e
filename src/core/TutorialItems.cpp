/*
 * Supplies the texts of the guided tour as one fixed list, built on the first call and shared by
 * later ones. The rows stand in reverse reading order: the welcome text is last, the card reached
 * by the first press of the arrow key is just before it, and the closing texts come first. A new
 * step of the tour therefore goes above the row it should follow.
 */
#include "core/TutorialItems.h"

namespace sw::TutorialItems {

const QStringList &texts()
{
    // A local static is initialised once, even with several threads calling, and the returned
    // reference stays valid until the program exits. Adjacent literals are joined without a
    // separator, so each piece has to carry its own space at the break. The run of line breaks in
    // one row pushes its second half well below the first line.
    static const QStringList rows = {
        QStringLiteral(
            "Look at you, nailing it already! This is your Favorites pinboard \u2014 your VIP "
            "section for clips you want to keep forever. Drag cards here or right-click "
            "\u2192 Pin."),
        QStringLiteral(
            "Almost done! Now hold Ctrl, then press \u2192 to see your Favorites pinboard. Go "
            "on, we\u2019ll wait."),
        QStringLiteral("Right-click a pinboard to rename it or change its color"),
        QStringLiteral("Drag cards onto a pinboard to save them, or right-click \u2192 Pin"),
        QStringLiteral(
            "Super+Shift+C starts a paste stack \u2014 paste items one by one with Ctrl+V, "
            "and it auto-advances"),
        QStringLiteral(
            "Super+Shift+` opens Vizi Rudivu \u2014 grab text from anywhere on screen like "
            "magic"),
        QStringLiteral(
            "Hold Space on this card for a surprise\n\n\n\n\n\n\n\nSurprise! This is the "
            "rich text editor. Bold, italic, lists \u2014 perfect for cleaning up text "
            "before you paste it."),
        QStringLiteral(
            "Press Space to preview this card \u2014 works for images, links, and files too"),
        QStringLiteral("Right-click this card to see quick actions like copy, pin, and delete"),
        QStringLiteral(
            "Press Backspace to toss this card \u2014 hit Ctrl+Z if you change your mind"),
        QStringLiteral("Start typing anything to search \u2014 no need to click a search box"),
        QStringLiteral("Press Return to paste the selected card into the app you were using. "
                       "Shift+Return pastes it as plain text."),
        QStringLiteral("Nice one! Keep pressing \u2192 to continue the tour"),
        QStringLiteral("Welcome to Stashwell! Press \u2192 to start the tour"),
    };
    return rows;
}

} // namespace sw::TutorialItems
