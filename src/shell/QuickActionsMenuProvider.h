#pragma once

#include "drawer/cards/QuickActionEntry.h"

namespace sw {

class QuickActions;

// The card menu's quick actions: the drawer asks for an item's rows, the quick actions answer.
// The provider holds the quick actions weakly; once they are gone it offers nothing.
QuickActionsProvider makeQuickActionsProvider(QuickActions &quickActions);

} // namespace sw
