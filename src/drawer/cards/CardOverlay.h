#pragma once

#include "platform/Scheduler.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace sw {

// What lies over a card's content: the border (2 points in the primary text colour when selected,
// else 1 point in the elevated surface colour), the corner badge at the bottom-trailing corner
// and the quick-access number at the bottom-leading corner. Lets every click through.
// Selection and the quick-access number's coming and going can ease out over 0.15 s on Scheduler
// frames: the border's width and colour move between the two looks, the number scales from its
// centre while it fades. Only a running change ticks; at rest the overlay costs nothing per frame.
// Main thread only.
class CardOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr Scheduler::Duration duration{150};
    static constexpr Scheduler::Duration frameInterval{16};

    // Without a scheduler every change takes effect at once.
    explicit CardOverlay(Scheduler *scheduler, QWidget *parent = nullptr);
    ~CardOverlay() override;

    // Unanimated changes, and any change while a transition of the same kind runs to the other
    // side, take over from where the drawing is.
    void setSelected(bool selected, bool animated = false);
    void setCornerBadge(const std::optional<QString> &text);
    // Only the number's presence animates; another number replaces the shown one at once.
    void setQuickAccessNumber(std::optional<int> number, bool animated = false);
    // Puts running transitions at their end.
    void finishTransitions();

    // How far the border has come: 0 unselected, 1 selected.
    double selection() const { return m_selection.value; }
    // The quick-access number's scale and opacity: 0 gone, 1 at rest.
    double quickAccessPresence() const { return m_quickAccess.value; }
    // The number drawn, also while it leaves.
    std::optional<int> drawnQuickAccessNumber() const { return m_drawnNumber; }
    bool isAnimating() const { return m_ticker.isActive(); }

    // Where the badges sit, in this widget's coordinates; empty when not drawn.
    QRect cornerBadgeRect() const;
    QRect quickAccessRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Transition
    {
        double value = 0;
        double from = 0;
        double target = 0;
        // Frames run so far; absent at rest.
        std::optional<int> frames;

        void start(double to);
        void jump(double to);
        // Advances one frame; false once at rest.
        bool step();
    };

    void ensureTicking();
    void tick();
    void settleQuickAccess();
    QRegion borderRegion() const;
    void paintBorder(QPainter &painter);
    void paintQuickAccess(QPainter &painter);

    Scheduler *m_scheduler;
    TaskHandle m_ticker;
    Transition m_selection;
    Transition m_quickAccess;
    std::optional<QString> m_cornerBadge;
    std::optional<int> m_quickAccessNumber;
    std::optional<int> m_drawnNumber;
};

} // namespace sw
