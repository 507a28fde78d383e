#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace sw {

// What the sync engine keeps between runs ("sync-state.json"): the store client's own state
// (change token and pending changes), the server fields of every record seen, pinboard clip
// lists as last agreed, clips' last-used dates as last synced, which images are uploaded, and
// the records this machine knows were deleted.
struct SyncEngineState
{
    // A record deleted here or by another machine, with the change tag it had when this
    // machine last knew it alive: a copy of it at that tag or older (a server restored from
    // an older backup) is not taken in again but deleted again.
    struct Deletion
    {
        QString tag;
        QDateTime at;
        friend bool operator==(const Deletion &, const Deletion &) = default;
    };

    std::optional<QJsonObject> serialization;
    QHash<QString, QByteArray> systemFields;
    QHash<QString, QList<QUuid>> pinboardBases;
    QHash<QString, QDateTime> clipDates;
    QSet<QString> uploadedImages;
    // Kept across a start-over (it is what a start-over must not undo); dropped after 30 days.
    QHash<QString, Deletion> deletions;
    // The key (RecordStore::keyIdentity) the known records were read and sent with: under
    // another one, everything is fetched and sent again.
    QString keyIdentity;
    // Records fetched that did not open with that key: the machine is short of them, and says
    // so, until they come again in a form that opens (or are deleted).
    QSet<QString> unreadable;

    // Removes the record name from the four maps and the unreadable ones (not from the
    // deletions).
    void forget(const QString &name);
    // Empties the four maps and the unreadable ones; the serialization, the deletions and the
    // key stay.
    void clearRecords();

    // Compact JSON: "serialization", "deletions", "key" and "unreadable" only when present;
    // the other four keys always.
    QByteArray encode() const;
    // Nothing unless the four keys are present with the right types (the deletions, the key
    // and the unreadable ones may be missing: a state written before they were kept).
    static std::optional<SyncEngineState> decode(const QByteArray &bytes);
};

} // namespace sw
