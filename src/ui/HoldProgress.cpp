/*
 * Emits objectWillChange while value() still gives the old number, and valueChanged once it gives
 * the new one.
 */
#include "ui/HoldProgress.h"

namespace sw {

HoldProgress::HoldProgress(QObject *parent)
    : QObject(parent)
{
}

void HoldProgress::setValue(double value)
{
    Q_EMIT objectWillChange();
    const bool changed = value != m_value;
    m_value = value;
    if (changed)
        Q_EMIT valueChanged(value);
}

} // namespace sw
