#pragma once

#include "platform/PlatformServices.h"

#include <QObject>
#include <QString>

#include <memory>

namespace sw {

class ClipboardManager;
class ImageStore;
class PinboardManager;
class RTFStore;
class SettingsManager;
class SnippetManager;
class SyncCoordinator;

// What the sync hook-up works with; all outlive it.
struct SyncControllerServices
{
    const PlatformServices &platform;
    ClipboardManager &clipboard;
    PinboardManager &pinboards;
    SettingsManager &settings;
    const ImageStore &imageStore;
    const RTFStore &rtfStore;
    // Null: no snippets travel.
    SnippetManager *snippets = nullptr;
};

// Sync as the shell sees it: makes the one coordinator at launch (after the delegate's purge
// handler, so the coordinator chains it) and joins it to the snippets (their list, remote
// changes and deletions, the user's deletions and every change), asks for a fetch when the
// drawer opens, pushes once at termination, and words the status for the settings window.
// Main thread only.
class SyncController : public QObject
{
    Q_OBJECT
public:
    explicit SyncController(const SyncControllerServices &services, QObject *parent = nullptr);
    ~SyncController() override;

    SyncCoordinator &coordinator() { return *m_coordinator; }
    // Whether the settings window shows its sync group at all.
    bool isEnabled() const;
    // "Up to date", "Off", "Syncing…" or the reason, in this system's words. The log names
    // each new status in these words too (the passing "Syncing…" left out), so an outage and
    // its end can be traced afterwards.
    QString statusText() const;

    void drawerShown();
    // The last push, before the history is cleared or saved. A reset also forgets the sync
    // state, so turning sync on again later never deletes the other machines' records.
    void applicationWillTerminate(bool resetRequested);

Q_SIGNALS:
    void statusTextChanged(const QString &text);

private:
    void logStatus();
    void logStartingOver();

    std::unique_ptr<SyncCoordinator> m_coordinator;
    QString m_loggedStatus;
};

} // namespace sw
