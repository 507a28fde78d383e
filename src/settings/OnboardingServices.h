#pragma once

#include <QString>

#include <functional>

namespace sw {

// What the first-run guide asks of the desktop and of the key-name renderer; the shell fills it,
// tests give fakes. An empty check reads as "not granted", an empty action does nothing and an
// empty shortcut text shows no key caps. Called on the main thread only.
struct OnboardingServices
{
    // Whether synthetic keystrokes reach other applications.
    std::function<bool()> isAccessibilityTrusted;
    // Whether the screen can be captured.
    std::function<bool()> hasScreenCaptureAccess;

    // Ask for the permission the desktop's own way, if it has one.
    std::function<void()> requestAccessibility;
    std::function<void()> requestScreenCapture;
    // Open the desktop's settings for the permission; run half a second after the request when
    // the permission is still missing. Leave empty where the desktop has no such page.
    std::function<void()> openAccessibilitySettings;
    std::function<void()> openScreenCaptureSettings;

    // Shortcut texts: the key caps joined by "+" in the caps' order, such as "Super+Shift+A",
    // of the stored shortcut, or of its default when the stored one is not usable. Read afresh
    // whenever the guide shows them.
    std::function<QString()> historyShortcutText;
    std::function<QString()> pasteStackShortcutText;
    std::function<QString()> screenshotShortcutText;
    std::function<QString()> ocrShortcutText;
};

} // namespace sw
