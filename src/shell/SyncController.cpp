#include "shell/SyncController.h"

#include "platform/cloud/DeviceName.h"
#include "sync/Entitlement.h"
#include "sync/SyncCoordinator.h"
#include "ui/PeopleText.h"

namespace sw {

SyncController::SyncController(const SyncControllerServices &services, QObject *parent)
    : QObject(parent)
{
    const PlatformServices &platform = services.platform;
    m_coordinator = std::make_unique<SyncCoordinator>(SyncCoordinatorServices{
        services.clipboard, services.pinboards, services.settings, services.imageStore,
        services.rtfStore, platform.scheduler, platform.clock, platform.syncStore,
        platform.dataDir + QStringLiteral("/sync"), deviceName(), hasCloudKitEntitlement()});
    connect(m_coordinator.get(), &SyncCoordinator::statusChanged, this,
            [this] { Q_EMIT statusTextChanged(statusText()); });
}

SyncController::~SyncController() = default;

bool SyncController::isEnabled() const
{
    return hasCloudKitEntitlement();
}

QString SyncController::statusText() const
{
    return textForPeople(m_coordinator->status().text());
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
