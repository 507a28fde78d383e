#pragma once

#include <QObject>
#include <QString>

namespace sw {

// What the General pane shows of sync: whether this program can sync at all (without it the
// sync group is left out) and the running sync's status in words. The shell hands in the sync
// coordinator's adapter; nothing when there is none. Main thread only.
class SyncStatusSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the sync group is shown; asked each time the pane is built.
    virtual bool isEnabled() const = 0;
    // The status as the user reads it ("Up to date", "Off", "Syncing…" or the failure's own
    // message); empty while no sync runs yet.
    virtual QString statusText() const = 0;

Q_SIGNALS:
    void statusTextChanged(const QString &text);
};

} // namespace sw
