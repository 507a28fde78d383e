#pragma once

#include <QString>

namespace sw {

// Why an archive could not be imported; the user's data is untouched in every case.
struct DataArchiveError
{
    enum class Kind {
        NewerVersion, // "version" above what this program writes
        Unreadable,   // not an archive, or damaged
        TooLarge,     // holds more than one import may keep in memory
        TimedOut,     // the reading ran past its deadline and was stopped
    };

    Kind kind = Kind::Unreadable;
    qint64 version = 0; // NewerVersion: the file's version

    QString localizedDescription() const;
};

} // namespace sw
