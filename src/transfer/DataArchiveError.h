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
    // TooLarge: whether one clip, image or list passed what one value may take (else all that
    // the import holds at once passed its total), and that allowance in bytes.
    bool oneValue = false;
    qint64 limitBytes = 0;

    static DataArchiveError tooLarge(bool oneValue, qint64 limitBytes)
    {
        return {Kind::TooLarge, 0, oneValue, limitBytes};
    }
    // "256 MiB", "1.25 GiB".
    static QString sizeText(qint64 bytes);

    QString localizedDescription() const;
    // TooLarge, said of an export that was therefore not written.
    QString exportDescription() const;
};

} // namespace sw
