#pragma once

#include "platform/Scheduler.h"
#include "ui/FrameAnimation.h"

#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <functional>

class QWindow;

namespace sw {

class ClipboardManager;
class Clock;
class DrawerResizeHandle;
class NavigationState;
class PinboardManager;
class SettingsManager;
class WindowServices;

// The window of the history drawer: a frameless tool window across the bottom of the work area
// that holds the drawer's root view. A new panel is made for every opening, so each opening
// starts with fresh view state; only the stored drawer height carries over.
//
// It is a managed window that takes the focus (the window manager must be able to give the focus
// back to the application the user came from). Its slides keep the window inside the work area:
// the bottom edge stays put and the height runs between 0 and the drawer height, the content
// resting at the bottom, so a window manager never pulls it back from off-screen.
// Main thread only.
class ContentPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr double DefaultHeight = 308;
    static constexpr double MinimumHeight = 220;
    static constexpr double MaximumHeight = 450;
    static constexpr Scheduler::Duration SlideDuration{120};

    ContentPanel(ClipboardManager *clipboardManager, PinboardManager *pinboardManager,
                 SettingsManager &settings, Scheduler &scheduler, const Clock &clock,
                 QWidget *parent = nullptr);
    ~ContentPanel() override;

    // The views close the drawer through this, with or without a paste.
    void dismiss(bool paste) { Q_EMIT dismissRequested(paste); }

    ClipboardManager *clipboardManager() const { return m_clipboardManager; }
    PinboardManager *pinboardManager() const { return m_pinboardManager; }
    SettingsManager &settings() const { return m_settings; }
    NavigationState &navigationState() const { return *m_navigationState; }

    // The drawer's root view; the panel owns it and keeps it at the bottom of the window.
    // Replaces (and deletes) the previous one; a placeholder until the view is set.
    void setContentWidget(QWidget *content);
    QWidget *contentWidget() const { return m_content; }

    // Flags the views report so that the key handler knows which keys belong to the search field.
    bool isEditingPinboard() const { return m_editingPinboard; }
    void setEditingPinboard(bool editing) { m_editingPinboard = editing; }
    bool isSearching() const { return m_searching; }
    // Leaving the search also forgets that the user navigated out of it.
    void setSearching(bool searching);
    bool isSearchFieldFocused() const { return m_searchFieldFocused; }
    void setSearchFieldFocused(bool focused) { m_searchFieldFocused = focused; }
    bool hasNavigatedFromSearch() const { return m_navigatedFromSearch; }
    // Whether a control reached by Tab (a header button or tab) has the keyboard: Space and
    // Return then press it instead of acting on the cards.
    bool isTabControlFocused() const;
    void setNavigatedFromSearch(bool navigated) { m_navigatedFromSearch = navigated; }

    // The window's name for a screen reader (a frame named so).
    static QString accessibleWindowName();

    // The stored drawer height as the drawer opens with it: unclamped, but a value that is not a
    // finite number of at least one point (a damaged store) gives the default.
    static double openingHeight(double stored);
    // The height the resize handle gives on a work area of this height.
    static double clampedHeight(double requested, double workAreaHeight);

    // The window system's services; without them the panel shows on the current desktop only.
    void setWindowServices(WindowServices *windows) { m_windows = windows; }

    // Places the panel on the work area of the screen at full width and the opening height,
    // shows and activates it and slides it in. Without a screen the panel stays hidden and
    // unplaced. Returns whether it was placed.
    bool setupAndShow(QScreen *screen);
    bool isPlaced() const { return m_screen != nullptr; }
    // The frame the panel rests in (its final frame once a slide ends).
    QRect restingFrame() const { return m_restingFrame; }
    bool isSliding() const { return m_slide.isRunning(); }

    // Slides the panel down to nothing, then calls completion (at once without a screen).
    // A second call while sliding out only replaces the completion.
    void animateSlideOut(std::function<void()> completion);

    using QWidget::resize;
    // The resize handle's target: bottom edge fixed, height limited to [220, min(40 % of the work
    // area, 450)] (the upper limit wins on low screens); stores the new height.
    void resize(double height);

    // The frame of a 500 x 400 editor 12 points above the drawer, centred over the card at the
    // selected index and kept inside the work area horizontally.
    QRect editorFrame() const;

    // Windows that may take the focus without closing the drawer by the panel's own check:
    // the paste stack, the preview and the settings window.
    void setKeyCompanions(std::function<QList<QWidget *>()> companions);
    // Whether the window belongs to this panel: the panel itself, or a popup or child window
    // opened from it (a context menu, a tool tip).
    bool ownsWindow(const QWindow *window) const;

Q_SIGNALS:
    // The views ask to close the drawer, with or without a paste.
    void dismissRequested(bool paste);
    // The panel stopped being the focused window (it was focused before). Emitted at once; the
    // panel's own check runs a turn later.
    void resignedKey();
    // The slide-in is over: the panel is on screen at rest.
    void slidIn();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void applySlide(double fraction);
    void startSlide(bool in);
    void layoutChildren();
    void focusWindowChanged(QWindow *window);
    void hideIfInactive();

    ClipboardManager *m_clipboardManager;
    PinboardManager *m_pinboardManager;
    SettingsManager &m_settings;
    Scheduler &m_scheduler;
    WindowServices *m_windows = nullptr;
    NavigationState *m_navigationState;
    QWidget *m_content = nullptr;
    DrawerResizeHandle *m_handle = nullptr;
    bool m_editingPinboard = false;
    bool m_searching = false;
    bool m_searchFieldFocused = false;
    bool m_navigatedFromSearch = false;

    QPointer<QScreen> m_screen;
    QRect m_restingFrame;
    // On the Clock: the slide ends on time even when frames come late.
    FrameAnimation m_slide;
    bool m_slidingIn = false;
    double m_fraction = 0;
    std::function<void()> m_slideOutCompletion;

    bool m_wasKey = false;
    std::function<QList<QWidget *>()> m_keyCompanions;
};

} // namespace sw
