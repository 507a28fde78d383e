#pragma once

#include <QStringList>

namespace sw::TutorialItems {

// The texts seeded on the first run, oldest first: the last one ends up at the top of the
// history. Key names are those shown on this system.
const QStringList &texts();

} // namespace sw::TutorialItems
