#include "shell/SyncController.h"

#include "platform/Log.h"
#include "platform/cloud/DeviceName.h"
#include "snippets/SnippetManager.h"
#include "sync/Entitlement.h"
#include "sync/SyncCoordinator.h"
#include "sync/SyncStatus.h"
#include "ui/PeopleText.h"

#include <QPointer>

namespace sw {

namespace {

SnippetAccess snippetAccess(SnippetManager *manager)
{
    if (!manager)
        return {};
    SnippetAccess access;
    access.snippets = [manager] {
        QList<LocalSnippet> list;
        for (const Snippet &snippet : manager->snippets()) {
            list.append(
                {snippet.id, snippet.name, snippet.trigger, snippet.content, snippet.isEnabled});
        }
        return list;
    };
    access.upsertRemote = [manager](const LocalSnippet &snippet) {
        manager->upsertRemoteSnippet(
            {snippet.id, snippet.name, snippet.trigger, snippet.content, snippet.isEnabled});
    };
    access.remove = [manager](const QUuid &id) { manager->removeSnippet(id); };
    return access;
}

} // namespace

SyncController::SyncController(const SyncControllerServices &services, QObject *parent)
    : QObject(parent)
{
    const PlatformServices &platform = services.platform;
    m_coordinator = std::make_unique<SyncCoordinator>(SyncCoordinatorServices{
        services.clipboard, services.pinboards, services.settings, services.imageStore,
        services.rtfStore, platform.scheduler, platform.clock, platform.syncStore,
        platform.dataDir + QStringLiteral("/sync"), deviceName(), hasCloudKitEntitlement(),
        snippetAccess(services.snippets)});
    connect(m_coordinator.get(), &SyncCoordinator::statusChanged, this, [this] {
        logStatus();
        Q_EMIT statusTextChanged(statusText());
    });
    // Not a passing "Syncing…": it lasts until everything is uploaded again, so it is logged,
    // and so is the "Up to date" that ends it.
    connect(m_coordinator.get(), &SyncCoordinator::startingOver, this,
            &SyncController::logStartingOver);
    // Sync may have started (and reported, or started over) while the coordinator was made.
    if (m_coordinator->isStartingOver())
        logStartingOver();
    else if (m_coordinator->status() != SyncStatus::off())
        logStatus();
    if (SnippetManager *snippets = services.snippets) {
        // The coordinator's hook takes the place of any earlier one.
        QPointer<SyncCoordinator> coordinator(m_coordinator.get());
        snippets->onSnippetsDeleted = [coordinator](const QList<QUuid> &ids) {
            if (coordinator)
                coordinator->snippetsDeleted(ids);
        };
        connect(snippets, &SnippetManager::snippetsChanged, m_coordinator.get(),
                &SyncCoordinator::snippetsChanged);
    }
}

SyncController::~SyncController() = default;

bool SyncController::isEnabled() const
{
    return hasCloudKitEntitlement();
}

QString SyncController::statusText() const
{
    const SyncStatus status = m_coordinator->status();
    // Builds are not signed here: what keeps sync away is how the program was built.
    if (status.message == syncmessage::NotSigned)
        return QStringLiteral("This build was made without sync");
    return textForPeople(status.text());
}

// Not a passing "Syncing…": it lasts until everything is uploaded again, so it is logged, and so
// is the "Up to date" that ends it.
void SyncController::logStartingOver()
{
    m_loggedStatus = textForPeople(SyncStatus::syncing().text());
    logLine(QStringLiteral("[Sync] status: ") + m_loggedStatus);
}

void SyncController::logStatus()
{
    if (m_coordinator->status().kind == SyncStatus::Kind::Syncing)
        return;
    const QString text = statusText();
    if (text == m_loggedStatus)
        return;
    m_loggedStatus = text;
    logLine(QStringLiteral("[Sync] status: ") + text);
}

void SyncController::drawerShown()
{
    m_coordinator->fetchChanges();
}

void SyncController::applicationWillTerminate(bool resetRequested)
{
    m_coordinator->pushLocalChanges();
    if (resetRequested)
        m_coordinator->resetEngineState();
}

} // namespace sw
