/*
 * Gives tests of the first-run guide a world without real permissions, login items or clocks.
 * SetUp builds the settings on a JSON file in a temporary folder, and services() hands the guide
 * callbacks that read or count in the fixture's own members. A test changes a member, advances the
 * scheduler where time matters, and then looks at the guide or at the counters.
 */
#pragma once

#include "core/SettingsManager.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryLoginItem.h"
#include "settings/OnboardingServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace sw::test {

// Settings in a throw-away folder, virtual time, and permission checks and shortcut texts the
// test sets as it goes.
class GuideFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        settings = std::make_unique<SettingsManager>(*defaults, &loginItem, nullptr);
    }

    // The callbacks hold this and read the members when called, so a value changed after the guide
    // was built still reaches it. The fixture must outlive whatever keeps the returned services.
    OnboardingServices services()
    {
        OnboardingServices s;
        s.isAccessibilityTrusted = [this] { return accessibilityTrusted; };
        s.hasScreenCaptureAccess = [this] { return screenCaptureAccess; };
        s.requestAccessibility = [this] { ++accessibilityRequests; };
        s.requestScreenCapture = [this] { ++screenCaptureRequests; };
        s.openAccessibilitySettings = [this] { ++accessibilitySettingsOpened; };
        s.openScreenCaptureSettings = [this] { ++screenCaptureSettingsOpened; };
        s.historyShortcutText = [this] { return historyText; };
        s.pasteStackShortcutText = [this] { return pasteStackText; };
        s.screenshotShortcutText = [this] { return screenshotText; };
        s.ocrShortcutText = [this] { return ocrText; };
        return s;
    }

    // Order matters: members are destroyed from the bottom up, so settings goes before the
    // defaults and loginItem it was built on, and the folder goes last.
    QTemporaryDir dir;
    MemoryLoginItem loginItem;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsManager> settings;
    ManualScheduler scheduler;

    bool accessibilityTrusted = false;
    bool screenCaptureAccess = false;
    int accessibilityRequests = 0;
    int screenCaptureRequests = 0;
    int accessibilitySettingsOpened = 0;
    int screenCaptureSettingsOpened = 0;
    QString historyText = QStringLiteral("Shift+Super+A");
    QString pasteStackText = QStringLiteral("Shift+Super+C");
    QString screenshotText = QStringLiteral("Shift+Super+4");
    QString ocrText = QStringLiteral("Shift+Super+`");
};

} // namespace sw::test
