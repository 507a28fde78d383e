#pragma once

#include "core/ClipboardItem.h"
#include "pastestack/PasteStackViewMode.h"
#include "pastestack/StackItemContext.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace sw {

class AnimatedValue;
class Announcer;
class FrameAnimation;
class NavigationState;
class PasteStackManager;
class StackIconButton;

// The content of the paste-stack panel: a header (close, title, count, view-mode and order
// toggles, clear) over the stacked items in paste order, as rows or tiles, or the empty state.
// The first entry is always the item the next Ctrl+V pastes. A click pastes that entry at once
// and asks for the synthetic paste 0.1 s later; the grid comes by itself once three images are
// stacked, until the user picks a mode. A new mode or order cross-fades from what was shown to the
// new entries (0.25 s for the automatic grid, 0.2 s for the toggles); the selection scrolls to
// the middle over 0.15 s. Main thread only.
class PasteStackView : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void()> onClose;
        std::function<void(PasteStackViewMode)> onViewModeChanged;
        std::function<void(bool)> dismiss;
    };

    PasteStackView(PasteStackManager &manager, NavigationState &navigation,
                   const StackItemContext &context, Callbacks callbacks, QWidget *parent = nullptr);

    PasteStackViewMode viewMode() const { return m_viewMode; }
    bool userOverrodeViewMode() const { return m_userOverrodeViewMode; }
    QList<ClipboardItem> displayItems() const;
    // The rows or tiles shown, in display order.
    QList<QWidget *> entries() const { return m_entries; }
    QString countText() const;
    // Tells a screen reader each new count ("3 items").
    Announcer *announcer() const { return m_announcer; }
    bool showsEmptyState() const;
    // The entries' opacity while a new mode or order fades in; 1 at rest.
    double contentOpacity() const;
    // Whether the picture of the entries before the change still fades out over them.
    bool showsOutgoingContent() const;
    bool isScrolling() const;
    // The vertical scroll position of the entries.
    int scrollPosition() const;

    void toggleViewMode();
    void toggleOrder();
    void clearStack();
    void selectItem(int position, const ClipboardItem &item);
    void deleteItem(const ClipboardItem &item);
    // The entry at that position, as shown.
    void deleteItemAt(int position);
    QAbstractButton *closeButton() const { return m_closeButton; }

private:
    QWidget *buildHeader();
    QWidget *buildEmptyState();
    void handleCountChange();
    void setViewMode(PasteStackViewMode mode, Scheduler::Duration duration);
    void startContentFade(Scheduler::Duration duration);
    void applyContentOpacity();
    int scrollTargetFor(int index) const;
    void rebuild();
    void updateHeader();
    void scrollToSelection();

    PasteStackManager &m_manager;
    NavigationState &m_navigation;
    StackItemContext m_context;
    Callbacks m_callbacks;
    PasteStackViewMode m_viewMode = PasteStackViewMode::List;
    bool m_userOverrodeViewMode = false;
    qsizetype m_lastCount = -1;

    QLabel *m_countLabel = nullptr;
    Announcer *m_announcer = nullptr;
    StackIconButton *m_viewModeButton = nullptr;
    StackIconButton *m_orderButton = nullptr;
    StackIconButton *m_clearButton = nullptr;
    QStackedWidget *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
    QList<QWidget *> m_entries;
    QAbstractButton *m_closeButton = nullptr;
    // The entries fade in over a picture of what was shown before.
    AnimatedValue *m_contentFade = nullptr;
    QWidget *m_outgoing = nullptr;
    FrameAnimation *m_scrollAnimation = nullptr;
};

} // namespace sw
