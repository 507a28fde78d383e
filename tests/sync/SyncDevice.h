/*
 * Builds one simulated machine for the sync tests: real managers and stores over a temporary
 * folder, with in-memory platform services around them. The test owns the scheduler and the cloud
 * and passes them by reference, so several devices can share them and both must outlive the
 * devices. The constructor opens the folder and wires the managers; a coordinator exists only
 * after makeCoordinator(), so a test can fill the history before that.
 */
#pragma once

#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryCloud.h"
#include "platform/memory/MemoryLoginItem.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryRecordStore.h"
#include "platform/memory/MemoryWorkspace.h"
#include "sync/SyncCoordinator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace sw::test {

// One machine: its own folder, managers and coordinator, on the shared virtual time and server.
class SyncDevice
{
public:
    // Drops the completion uncalled, so a request for link metadata gets no answer and causes no
    // network traffic.
    class NoLinks : public LinkMetadataService
    {
    public:
        void fetch(const QString &, Completion) override {}
    };

    // `restoreFrom`: a copy of another device's folder to start from (its files as a crash
    // left them).
    SyncDevice(const QString &name, ManualScheduler &scheduler, MemoryCloud &cloud,
               const QString &restoreFrom = {})
        : m_name(name)
        , m_scheduler(scheduler)
        , m_cloud(cloud)
    {
        // The copy comes before the managers are given these paths. The source is the other
        // device's dir.path(), not its base(), because config/defaults.json lies beside the
        // Stashwell folder.
        if (!restoreFrom.isEmpty())
            copyFolder(restoreFrom, dir.path());
        defaults = std::make_unique<UserDefaults>(dir.filePath("config/defaults.json"));
        settings = std::make_unique<SettingsManager>(*defaults, &loginItem, nullptr);
        images = std::make_unique<ImageStore>(base());
        rtf = std::make_unique<RTFStore>(base());
        linkImages = std::make_unique<LinkImageStore>(base());
        clipboard = std::make_unique<ClipboardManager>(
            ClipboardServices{*settings, pasteboard, workspace, scheduler, scheduler, *images, *rtf,
                              *linkImages, links, base() + "/history.json"});
        pinboards = std::make_unique<PinboardManager>(*defaults);
        clipboard->onItemsPurged = [this](const QList<QUuid> &ids) {
            purgedByShell.append(ids);
            pinboards->removeItemIds(ids);
        };
    }
    ~SyncDevice()
    {
        // Members die in reverse order of declaration, which would take purgedByShell and
        // pinboards before the clipboard whose callback uses them. The coordinator goes first
        // because it was built on the clipboard.
        coordinator.reset();
        clipboard.reset();
    }

    QString base() const { return dir.filePath("Stashwell"); }
    QString syncDir() const { return base() + "/sync"; }

    // The reference holds until the next call or the end of the device. A second call constructs
    // the new coordinator before the old one is destroyed.
    SyncCoordinator &makeCoordinator()
    {
        coordinator = std::make_unique<SyncCoordinator>(SyncCoordinatorServices{
            *clipboard, *pinboards, *settings, *images, *rtf, m_scheduler, m_scheduler,
            [this] { return std::make_unique<MemoryRecordStore>(m_cloud, m_scheduler); }, syncDir(),
            m_name, true});
        return *coordinator;
    }

    ClipboardItem addText(const QString &text)
    {
        ClipboardItem item;
        item.content = text;
        item.timestamp = m_scheduler.now();
        clipboard->addToHistory(item);
        // Queued work runs before the history is read, so the caller gets the front item as
        // stored, not the local one.
        m_scheduler.runPending();
        return clipboard->history().first();
    }
    QStringList contents() const
    {
        QStringList out;
        for (const ClipboardItem &item : clipboard->history())
            out.append(item.content.whole().text());
        return out;
    }
    // Matches the whole content and returns the first hit, or null. Don't keep the pointer across
    // a change to the history.
    const ClipboardItem *find(const QString &content) const
    {
        for (const ClipboardItem &item : clipboard->history()) {
            if (item.content == content)
                return &item;
        }
        return nullptr;
    }

    // Copies the files of a folder tree as they are now.
    static void copyFolder(const QString &from, const QString &to)
    {
        QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            // The rest keeps its leading slash, so `from` must not end in one: "/a/x/f.json" from
            // "/a/x" gives "/f.json".
            const QString target = to + source.mid(from.size());
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(source, target);
        }
    }

    QTemporaryDir dir;
    MemoryPasteboard pasteboard;
    MemoryWorkspace workspace;
    MemoryLoginItem loginItem;
    NoLinks links;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<ImageStore> images;
    std::unique_ptr<RTFStore> rtf;
    std::unique_ptr<LinkImageStore> linkImages;
    std::unique_ptr<ClipboardManager> clipboard;
    std::unique_ptr<PinboardManager> pinboards;
    std::unique_ptr<SyncCoordinator> coordinator;
    QList<QUuid> purgedByShell;

private:
    QString m_name;
    ManualScheduler &m_scheduler;
    MemoryCloud &m_cloud;
};

} // namespace sw::test
