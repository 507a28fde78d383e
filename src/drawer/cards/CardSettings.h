#pragma once

#include "core/SettingsManager.h"

namespace sw {

// The display settings a card draws with, taken as a snapshot so that the strip can compare cards
// and redraw only those whose inputs changed.
struct CardSettings
{
    bool showSourceAppIcons = true;
    bool showTimestamps = true;
    bool showLinkPreviews = true;
    bool syntaxHighlighting = true;

    static CardSettings from(const SettingsManager &settings)
    {
        return {settings.showSourceAppIcons(), settings.showTimestamps(),
                settings.showLinkPreviews(), settings.syntaxHighlighting()};
    }

    friend bool operator==(const CardSettings &, const CardSettings &) = default;
};

} // namespace sw
