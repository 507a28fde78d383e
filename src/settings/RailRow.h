#pragma once

#include "settings/OnboardingStep.h"

#include <QWidget>

namespace sw {

class GuideLabel;

// One step in the guide's rail: a numbered (or checked) marker with a connector to the next
// row, beside the step's title and subtitle.
class RailRow : public QWidget
{
    Q_OBJECT
public:
    enum class State { Done, Current, Upcoming };

    RailRow(int index, OnboardingStep step, State state, bool isLast, QWidget *parent = nullptr);

    State state() const { return m_state; }
    void setState(State state);
    int index() const { return m_index; }
    bool isLast() const { return m_isLast; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyState();

    int m_index;
    bool m_isLast;
    State m_state;
    GuideLabel *m_title;
    GuideLabel *m_subtitle;
};

} // namespace sw
