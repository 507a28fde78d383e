#pragma once

#include "core/ClipboardItem.h"
#include "platform/Scheduler.h"
#include "preview/PreviewServices.h"
#include "preview/PreviewView.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace sw {

class FrameAnimation;
class PreviewEditingState;

// The floating window that shows one item beside its drawer card, with a callout arrow pointing
// at the card. It shows without taking the focus until takeKeyboard() (the drawer's Space gives
// it the keyboard, so a screen reader follows and Tab reaches its controls), stays on top, and
// is shaped to the card and the arrow so that nothing around them is drawn. It owns its editing
// flags and one PreviewView, rebuilt for every item; while it has the keyboard, each new view
// takes it at its first focus. Main thread only.
class PreviewPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr Scheduler::Duration MoveDuration{150};

    PreviewPanel(const ClipboardItem &item, const PreviewServices &services, double arrowTargetX,
                 QWidget *parent = nullptr);
    ~PreviewPanel() override;

    // The item the panel was made for; the one shown is view()->item().
    const ClipboardItem &item() const { return m_item; }
    PreviewEditingState &editingState() const { return *m_editingState; }
    double arrowTargetX() const { return m_arrowTargetX; }
    PreviewView *view() const { return m_view; }

    // What the view's buttons ask of the shell.
    void setCallbacks(PreviewCallbacks callbacks) { m_callbacks = std::move(callbacks); }

    // Builds a new view for the item; its arrow points at arrowTargetX measured from the given
    // frame's left edge (the panel's current frame when none is given).
    void setContent(const ClipboardItem &item, std::optional<QRect> frame = std::nullopt);
    // Moves the open panel to another card: the frame glides there over 0.15 s with ease in and
    // out while the content is swapped at once.
    void retarget(const ClipboardItem &item, const QRect &frame, double arrowTargetX);
    bool isMoving() const;
    // Activates the window and puts the keyboard on the view's first focus.
    void takeKeyboard();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Return on a focused control presses it (the drawer's keys pass it through).
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateMask();

    ClipboardItem m_item;
    PreviewServices m_services;
    PreviewEditingState *m_editingState;
    double m_arrowTargetX;
    PreviewCallbacks m_callbacks;
    QPointer<PreviewView> m_view;
    FrameAnimation *m_move;
};

} // namespace sw
