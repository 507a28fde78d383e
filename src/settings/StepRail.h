#pragma once

#include "settings/OnboardingStep.h"

#include <QList>
#include <QWidget>

namespace sw {

class RailRow;

// The guide's left column: the application's mark, the three steps and how far the user has
// come, and a reminder that everything can be changed later.
class StepRail : public QWidget
{
    Q_OBJECT
public:
    explicit StepRail(OnboardingStep current, QWidget *parent = nullptr);

    OnboardingStep current() const { return m_current; }
    void setCurrent(OnboardingStep current);
    const QList<RailRow *> &rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *createBrand();

    OnboardingStep m_current;
    QList<RailRow *> m_rows;
};

} // namespace sw
