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
// panel is made for every opening. Main thread only.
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

private:
    PasteStackManager &m_manager;
    StackItemContext m_context;
    Callbacks m_callbacks;
    NavigationState *m_navigation;
    PasteStackView *m_view;
    FrameAnimation *m_animation;
    bool m_isGrid = false;
};

} // namespace sw
