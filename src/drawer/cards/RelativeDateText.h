#pragma once

#include <QDateTime>
#include <QString>

namespace sw {

// The age shown in a card's title: "Just now" under 5 seconds (and for a date in the future),
// otherwise an abbreviated English phrase in the largest whole unit ("12 sec. ago", "3 min. ago",
// "2 hr. ago", "1 day ago", "2 wk. ago", "4 mo. ago", "1 yr. ago"). Safe from any thread.
QString relativeDateText(const QDateTime &item, const QDateTime &now);

} // namespace sw
