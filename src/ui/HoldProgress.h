#pragma once

#include <QObject>

namespace sw {

// Progress of the hold-Space gesture, 0...1, kept apart from NavigationState so that its
// frequent updates re-render only the hold ring that observes it. Main thread only.
class HoldProgress : public QObject
{
    Q_OBJECT

public:
    explicit HoldProgress(QObject *parent = nullptr);

    double value() const { return m_value; }
    // Every write is published (objectWillChange); valueChanged follows only a new value.
    void setValue(double value);

Q_SIGNALS:
    void objectWillChange();
    void valueChanged(double value);

private:
    double m_value = 0;
};

} // namespace sw
