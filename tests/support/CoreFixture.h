#pragma once

#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/Log.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "platform/PasteboardTypes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryLoginItem.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace sw::test {

// A link service whose answers the test hands out.
class ScriptedLinkService : public LinkMetadataService
{
public:
    void fetch(const QString &text, Completion completion) override
    {
        requests.append(text);
        completions.append(std::move(completion));
    }
    QStringList requests;
    QList<Completion> completions;
};

// Everything a clipboard manager needs, in a throw-away folder, on virtual time.
class CoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setLogSink([this](const QString &line) { logLines.append(line); });
        defaults =
            std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("config/defaults.json")));
        settings = std::make_unique<SettingsManager>(*defaults, &loginItem, nullptr);
        images = std::make_unique<ImageStore>(base());
        rtf = std::make_unique<RTFStore>(base());
        linkImages = std::make_unique<LinkImageStore>(base());
    }

    // Derived fixtures delete what they built first. Widgets closed during the test wait in
    // deleteLater(): they go here, while the scheduler and manager they use still exist, and not
    // in a later test's event loop.
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        manager.reset();
        setLogSink(nullptr);
    }

    QString base() const { return dir.filePath(QStringLiteral("Stashwell")); }
    QString historyPath() const { return base() + QStringLiteral("/history.json"); }

    ClipboardManager &startManager()
    {
        manager = std::make_unique<ClipboardManager>(
            ClipboardServices{*settings, pasteboard, workspace, scheduler, scheduler, *images, *rtf,
                              *linkImages, links, historyPath()});
        return *manager;
    }

    // Plays another application's copy and lets the poll and the later turns run.
    void copyText(const QString &text)
    {
        PasteboardContent c;
        c.setString(PasteboardType::String, text);
        copy(c);
    }
    void copy(const PasteboardContent &content)
    {
        pasteboard.simulateCopy(content);
        scheduler.advance(std::chrono::milliseconds(500));
    }

    QStringList contents() const
    {
        QStringList out;
        for (const ClipboardItem &item : manager->history())
            out.append(item.content.whole().text());
        return out;
    }

    QTemporaryDir dir;
    QStringList logLines;
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    MemoryWorkspace workspace;
    MemoryLoginItem loginItem;
    ScriptedLinkService links;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<ImageStore> images;
    std::unique_ptr<RTFStore> rtf;
    std::unique_ptr<LinkImageStore> linkImages;
    std::unique_ptr<ClipboardManager> manager;
};

inline RunningApplication app(const QString &id, const QString &name, bool regular = true)
{
    RunningApplication a;
    a.bundleIdentifier = id;
    a.localizedName = name;
    a.isRegular = regular;
    return a;
}

} // namespace sw::test
