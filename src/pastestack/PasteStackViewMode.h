#pragma once

namespace sw {

// How the paste stack shows its items.
enum class PasteStackViewMode { List, Grid };

} // namespace sw
