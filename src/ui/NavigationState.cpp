/*
 * Holds a list window's selection and key state and announces writes by signal. Most setters go
 * through publish(), while command flags use setRaised() with the same order: general notice,
 * comparison, store, specific signal.
 */
#include "ui/NavigationState.h"

#include <algorithm>

namespace sw {

NavigationState::NavigationState(QObject *parent)
    : QObject(parent)
    , m_hold(new HoldProgress(this))
{
}

template <typename T, typename Signal>
void NavigationState::publish(T &field, const T &value, Signal changed)
{
    Q_EMIT objectWillChange();
    if (field == value)
        return;
    // Stored before the signal, so a slot that calls the getter already reads the new value.
    field = value;
    Q_EMIT(this->*changed)(value);
}

void NavigationState::setSelectedIndex(int index)
{
    publish(m_selectedIndex, index, &NavigationState::selectedIndexChanged);
}

void NavigationState::moveDown()
{
    if (m_itemCount <= 0)
        return;
    // With 5 items, index 4 stays 4, and a stale index 7 comes back to 4.
    setSelectedIndex(std::min(m_itemCount - 1, m_selectedIndex + 1));
}

void NavigationState::moveUp()
{
    setSelectedIndex(std::max(0, m_selectedIndex - 1));
}

void NavigationState::setRaised(Command command, bool raised)
{
    Q_EMIT objectWillChange();
    bool &flag = m_commands[index(command)];
    if (flag == raised)
        return;
    // Must precede the signal: an onCommand() consumer lowers the flag from inside it, and a later
    // store would raise it again.
    flag = raised;
    Q_EMIT commandChanged(command, raised);
}

void NavigationState::setCommandHeld(bool held)
{
    publish(m_commandHeld, held, &NavigationState::commandHeldChanged);
}

void NavigationState::setHoldProgress(double progress)
{
    if (progress != m_hold->value())
        m_hold->setValue(progress);
}

void NavigationState::setHoldingSpace(bool holding)
{
    publish(m_holdingSpace, holding, &NavigationState::holdingSpaceChanged);
}

void NavigationState::setPendingSearchText(const QString &text)
{
    publish(m_pendingSearchText, text, &NavigationState::pendingSearchTextChanged);
}

void NavigationState::setPreviewVisible(bool visible)
{
    publish(m_previewVisible, visible, &NavigationState::previewVisibleChanged);
}

} // namespace sw
