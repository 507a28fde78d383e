#include "shell/SyncStatusAdapter.h"

#include "shell/SyncController.h"

namespace sw {

SyncStatusAdapter::SyncStatusAdapter(SyncController &sync, QObject *parent)
    : SyncStatusSource(parent)
    , m_sync(&sync)
{
    connect(&sync, &SyncController::statusTextChanged, this, &SyncStatusSource::statusTextChanged);
}

bool SyncStatusAdapter::isEnabled() const
{
    return m_sync && m_sync->isEnabled();
}

QString SyncStatusAdapter::statusText() const
{
    return m_sync ? m_sync->statusText() : QString();
}

} // namespace sw
