#pragma once

#include "settings/panes/SyncStatusSource.h"

#include <QPointer>

namespace sw {

class SyncController;

// The General pane's sync group, read from the sync controller. Main thread only.
class SyncStatusAdapter : public SyncStatusSource
{
    Q_OBJECT
public:
    explicit SyncStatusAdapter(SyncController &sync, QObject *parent = nullptr);

    bool isEnabled() const override;
    QString statusText() const override;

private:
    QPointer<SyncController> m_sync;
};

} // namespace sw
