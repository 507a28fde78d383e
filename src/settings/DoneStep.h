#pragma once

#include "platform/Scheduler.h"
#include "settings/OnboardingServices.h"

#include <QList>
#include <QWidget>

namespace sw {

class SettingsManager;
class ShortcutRow;

// The last step: the three other shortcuts (paste stack, screenshot, text recognition) with
// their current key caps, redrawn when one of them changes in the settings. Main thread only.
class DoneStep : public QWidget
{
    Q_OBJECT
public:
    DoneStep(SettingsManager &settings, Scheduler &scheduler, const OnboardingServices &services,
             QWidget *parent = nullptr);

    const QList<ShortcutRow *> &rows() const { return m_rows; }
    void refreshKeys();

private:
    void scheduleRefresh();

    Scheduler &m_scheduler;
    const OnboardingServices &m_services;
    QList<ShortcutRow *> m_rows;
};

} // namespace sw
