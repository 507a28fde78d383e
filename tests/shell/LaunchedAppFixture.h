#pragma once

#include "platform/PasteboardTypes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryCloud.h"
#include "platform/memory/MemoryHotKeyService.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryRecordStore.h"
#include "platform/memory/MemoryWindowServices.h"
#include "platform/memory/MemoryWorkspace.h"
#include "settings/panes/TransferPanels.h"
#include "settings/window/SettingsWindow.h"
#include "shell/AppDelegate.h"
#include "shell/SettingsWindowController.h"
#include "support/ScopedEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sw::test {

// The Storage pane's file panels, answered at once with the path a test sets: a user typing it
// and pressing Save or Open (empty: Cancel).
struct AnsweringPanels : TransferPanels
{
    QString path;

    QString chooseSaveFile(QWidget *, const QString &, const QString &) override { return path; }
    QString chooseOpenFile(QWidget *, const QString &) override { return path; }
    QString chooseFolder(QWidget *, const QString &, const QString &, const QString &) override
    {
        return path;
    }
};

// The whole program on fakes, launched as a returning user, with sync against an in-process
// server. Several programs may run at once, each with its own defaults and data ("profile").
// The home folder is the test's own, so the file dialogs never list the real one.
class LaunchedAppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        environment.set("HOME", QFile::encodeName(dir.path()));
    }

    void TearDown() override
    {
        apps.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AppDelegate &launch(const QString &profile = QStringLiteral("a"))
    {
        defaults.push_back(std::make_unique<UserDefaults>(
            dir.filePath(profile + QStringLiteral("/config/defaults.json"))));
        defaults.back()->setValue(AppDelegate::HasSeenWelcomeKey, true);
        PlatformServices services{
            .scheduler = scheduler,
            .clock = scheduler,
            .pasteboard = pasteboard,
            .workspace = workspace,
            .defaults = *defaults.back(),
            .dataDir = dir.filePath(profile + QStringLiteral("/data")),
            .hotKeys = &hotKeys,
            .windows = &windows,
            .syncStore = [this] { return std::make_unique<MemoryRecordStore>(cloud, scheduler); }};
        apps.push_back(std::make_unique<AppDelegate>(services));
        apps.back()->setTransferPanels(&panels);
        apps.back()->applicationDidFinishLaunching();
        scheduler.runPending();
        return *apps.back();
    }

    void copyText(const QString &text)
    {
        PasteboardContent content;
        content.setString(PasteboardType::String, text);
        pasteboard.simulateCopy(content);
        scheduler.advance(std::chrono::milliseconds(500));
    }

    // The open settings window of the program, on the section.
    static SettingsWindow &settingsOn(AppDelegate &app, SettingsSection section)
    {
        app.openSettings();
        SettingsWindow *window = app.settingsWindow()->window();
        window->selectSection(section);
        return *window;
    }

    ScopedEnvironment environment;
    AnsweringPanels panels;
    QTemporaryDir dir;
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    MemoryWorkspace workspace;
    MemoryHotKeyService hotKeys;
    MemoryWindowServices windows;
    MemoryCloud cloud;
    std::vector<std::unique_ptr<UserDefaults>> defaults;
    std::vector<std::unique_ptr<AppDelegate>> apps;
};

} // namespace sw::test
