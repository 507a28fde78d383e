#pragma once

#include <QDateTime>
#include <QString>

namespace sw {

// The sync engine's state as shown to the user.
struct SyncStatus
{
    enum class Kind { Off, Syncing, UpToDate, Unavailable, Failed };

    Kind kind = Kind::Off;
    // Unavailable and Failed: the reason shown to the user.
    QString message;
    // UpToDate: when the last cycle ended.
    QDateTime date;

    static SyncStatus off() { return {}; }
    static SyncStatus syncing() { return {Kind::Syncing, {}, {}}; }
    static SyncStatus upToDate(const QDateTime &when) { return {Kind::UpToDate, {}, when}; }
    static SyncStatus unavailable(const QString &why) { return {Kind::Unavailable, why, {}}; }
    static SyncStatus failed(const QString &why) { return {Kind::Failed, why, {}}; }

    // The status line's value: "Up to date", "Off", "Syncing…", or the message. Written in the
    // system's own words ("iCloud"); the shell maps them to ours.
    QString text() const;

    friend bool operator==(const SyncStatus &, const SyncStatus &) = default;
};

namespace syncmessage {
inline const QString NotSigned = QStringLiteral("This build isn\u2019t signed for iCloud");
inline const QString SignIn = QStringLiteral("Sign in to iCloud to sync");
inline const QString Restricted = QStringLiteral("iCloud is restricted on this device");
inline const QString NotAvailable = QStringLiteral("iCloud isn\u2019t available right now");
inline const QString StorageFull = QStringLiteral("iCloud storage is full");
// The zone kept turning out to be another one, so sync started over several times in a row
// (a marker that changes or disappears between reads: a proxy in front of two servers).
inline const QString KeepsStartingOver =
    QStringLiteral("Sync keeps starting over: the server\u2019s database keeps changing");
// Fetched records did not open with this machine's passphrase: it is short of them (another
// passphrase here than on the other machines, or records changed on the server).
inline const QString Unreadable =
    QStringLiteral("Some items in iCloud don\u2019t open with this passphrase");
// A record the server will not take for its size waits; the description names the limit.
inline QString tooLarge(const QString &description)
{
    return QStringLiteral("An item waits to sync: ") + description;
}
// A record the server refused for good (logged too).
inline QString refused(const QString &description)
{
    return QStringLiteral("An item was not synced: ") + description;
}
// An image clip whose picture is over the size that travels is not sent (logged too).
inline QString imageStaysHere(const QString &size)
{
    return QStringLiteral("An image stays on this computer: at %1 it is larger than the "
                          "10 MiB sync carries")
        .arg(size);
}
} // namespace syncmessage

} // namespace sw
