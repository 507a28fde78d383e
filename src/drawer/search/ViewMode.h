#pragma once

#include "core/Pinboard.h"

#include <optional>

namespace sw {

// Which list the drawer shows: the whole history, or the items of one pinboard. The pinboard is
// the value captured when its tab was chosen; the list itself follows the pinboard manager's
// current pinboard with the same id.
struct ViewMode
{
    // Absent in clipboard mode.
    std::optional<Pinboard> pinboard;

    static ViewMode clipboard() { return {}; }
    static ViewMode forPinboard(Pinboard board) { return ViewMode{std::move(board)}; }

    bool isClipboard() const { return !pinboard; }

    // Both clipboard, or both pinboards equal in all four fields.
    friend bool operator==(const ViewMode &, const ViewMode &) = default;
};

} // namespace sw
