#pragma once

#include <QString>

namespace sw {

// Why the other application's store could not be read. Nothing of the user's data changed.
struct PasteImportError
{
    enum class Kind {
        Unreadable,         // detail says what failed ("the database would not open")
        NotPasteFolder,     // no db.sqlite in the chosen folder
        UnsupportedVersion, // the tables or columns read are not there
        FileSystem,         // the working copy could not be made; detail is the system's words
        TimedOut,           // the reading ran past its deadline and was stopped
        Cancelled,          // the reading was stopped (the program is quitting)
    };

    Kind kind = Kind::Unreadable;
    QString detail;

    QString localizedDescription() const;
};

} // namespace sw
