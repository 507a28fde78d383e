#pragma once

#include "pastestack/PasteStackViewMode.h"
#include "pastestack/StackItemContext.h"

#include <QRect>
#include <QWidget>

#include <functional>

namespace sw {

class FrameAnimation;
class NavigationState;
class PasteStackManager;
class PasteStackView;
class WindowServices;

// The paste stack's side window: 320 wide at the right edge of the primary screen's work area,
// vertically centred, on every desktop, shown without taking the keyboard so the application the
// user works in keeps the focus and receives the pastes. Its height follows the stack. A new
// panel is made for every opening. On request (takeKeyboard) it accepts the focus for a keyboard
// user: Tab walks its buttons and entries, Space or Return pastes the focused entry, Delete
// removes it, Escape asks to hand the keyboard back (onKeyboardDone); the owner gives the focus
// back to the application before a paste. Main thread only.
class PasteStackPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PanelWidth = 320;
    static constexpr int ScreenPadding = 16;

    struct Callbacks
    {
        // The close button: the owner closes the panel and stops the stack.
        std::function<void()> onClose;
        // Posts Ctrl+V into the focused application (a turn after an entry was clicked).
        std::function<void()> simulatePaste;
        // Escape while the panel has the keyboard: the owner hands it back.
        std::function<void()> onKeyboardDone;
    };

    // `windows` may be null (no window-system hints).
    PasteStackPanel(PasteStackManager &manager, const StackItemContext &context,
                    WindowServices *windows, Callbacks callbacks, QWidget *parent = nullptr);
    ~PasteStackPanel() override;

    // The height for n stacked items in the list or the grid.
    static int heightFor(qsizetype count, bool grid);
    // Where the panel goes in a work area: the current x (unless 0), centred vertically.
    static QRect frameFor(const QRect &workArea, int currentX, int height);

    bool isGrid() const { return m_isGrid; }
    PasteStackView *view() const { return m_view; }
    NavigationState *navigationState() const { return m_navigation; }
    // Places the panel for this height, over 0.2 s when animated.
    void updateFrame(int height, bool animated);

    // Accepts the focus, activates the window and puts the keyboard on the selected entry (the
    // Close button when the stack is empty).
    void takeKeyboard();
    // No longer accepts the focus; the owner activates the application again.
    void releaseKeyboard();
    bool hasKeyboard() const { return m_hasKeyboard; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void focusEntry();

    PasteStackManager &m_manager;
    StackItemContext m_context;
    Callbacks m_callbacks;
    NavigationState *m_navigation;
    PasteStackView *m_view;
    FrameAnimation *m_animation;
    bool m_isGrid = false;
    bool m_hasKeyboard = false;
};

} // namespace sw
