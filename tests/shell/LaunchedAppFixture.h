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
#include "settings/window/SettingsWindow.h"
#include "shell/AppDelegate.h"
#include "shell/SettingsWindowController.h"
#include "support/ScopedEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sw::test {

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

    // The next file dialog is answered with the path, as a user typing it and pressing Save
    // or Open would; the dialog runs its own loop, so the answer comes from a timer.
    static void answerNextFileDialog(const QString &path)
    {
        auto *timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, path, tries = 0]() mutable {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog && ++tries < 500)
                return;
            timer->stop();
            timer->deleteLater();
            if (dialog) {
                dialog->selectFile(path);
                static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides it
            }
        });
        timer->start();
    }

    ScopedEnvironment environment;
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
