#include "shell/AppDelegate.h"

#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"

namespace sw {

AppDelegate::AppDelegate(const PlatformServices &platform, QObject *parent)
    : QObject(parent), m_platform(platform)
{
    m_settingsManager = std::make_unique<SettingsManager>(platform.defaults, platform.loginItem,
                                                          platform.appearance);
    m_imageStore = std::make_unique<ImageStore>(platform.dataDir);
    m_rtfStore = std::make_unique<RTFStore>(platform.dataDir);
    m_linkImageStore = std::make_unique<LinkImageStore>(platform.dataDir);
    m_linkMetadataService = std::make_unique<SilentLinkMetadataService>();
}

AppDelegate::~AppDelegate() = default;

ClipboardManager &AppDelegate::clipboardManager()
{
    if (!m_clipboardManager) {
        m_clipboardManager = std::make_unique<ClipboardManager>(ClipboardServices{
            *m_settingsManager, m_platform.pasteboard, m_platform.workspace, m_platform.scheduler,
            m_platform.clock, *m_imageStore, *m_rtfStore, *m_linkImageStore, *m_linkMetadataService,
            m_platform.dataDir + QStringLiteral("/history.json")});
    }
    return *m_clipboardManager;
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_settingsManager->applyTheme();
    clipboardManager();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    clipboardManager().historyStore().saveNow(clipboardManager().history());
}

} // namespace sw
