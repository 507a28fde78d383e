#include "shell/AppDelegate.h"

#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/NetworkLinkMetadataService.h"
#include "platform/qt/NetworkLinkMetadataProvider.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"

#include <QPointer>
#include <QSet>

namespace sw {

AppDelegate::AppDelegate(const PlatformServices &platform, QObject *parent)
    : QObject(parent), m_platform(platform)
{
    m_settingsManager = std::make_unique<SettingsManager>(platform.defaults, platform.loginItem,
                                                          platform.appearance);
    m_pinboardManager = std::make_unique<PinboardManager>(platform.defaults);
    m_imageStore = std::make_unique<ImageStore>(platform.dataDir);
    m_rtfStore = std::make_unique<RTFStore>(platform.dataDir);
    m_linkImageStore = std::make_unique<LinkImageStore>(platform.dataDir);
    m_linkMetadataService = std::make_unique<NetworkLinkMetadataService>(
        std::make_unique<NetworkLinkMetadataProvider>(), *m_linkImageStore, platform.scheduler);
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
    ClipboardManager &clipboard = clipboardManager();
    installManagerCallbacks();
    // Pinboards keep only identifiers still in the history; an empty history prunes nothing.
    if (!clipboard.history().isEmpty()) {
        QSet<QUuid> ids;
        for (const ClipboardItem &item : clipboard.history())
            ids.insert(item.id);
        m_pinboardManager->pruneItemIds(ids);
    }
}

void AppDelegate::installManagerCallbacks()
{
    QPointer<AppDelegate> self(this);
    m_clipboardManager->isItemProtected = [self](const QUuid &id) {
        return self && self->m_pinboardManager->containsItem(id);
    };
    m_clipboardManager->onItemsPurged = [self](const QList<QUuid> &ids) {
        if (self)
            self->m_pinboardManager->removeItemIds(ids);
    };
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    ClipboardManager &clipboard = clipboardManager();
    if (m_settingsManager->clearOnQuit())
        clipboard.clearHistoryNow(false); // pinned items stay
    else
        clipboard.historyStore().saveNow(clipboard.history());
}

} // namespace sw
