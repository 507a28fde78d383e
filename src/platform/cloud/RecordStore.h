#pragma once

#include "platform/cloud/CloudError.h"
#include "platform/cloud/CloudRecord.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sw {

// A record that the server refused to save.
struct FailedRecordSave
{
    QString name;
    CloudError error;
    // With ServerRecordChanged: the server's current record.
    std::optional<CloudRecord> serverRecord;
};

// The outcome of one modify request, record by record.
struct RecordSaveOutcome
{
    // The records as the server now holds them (with their new change tags).
    QList<CloudRecord> saved;
    QList<FailedRecordSave> failed;
    // Names deleted (or already gone).
    QStringList deleted;
    // Deletions that did not happen, and why (never with a server record). Every save asked
    // for ends in `saved` or `failed`, every deletion in `deleted` or `failedDeletes`.
    QList<FailedRecordSave> failedDeletes;
};

// One page of the zone's changes since a token.
struct FetchedRecordChanges
{
    QList<CloudRecord> records;
    QStringList deletedNames;
    // Records of this page that do not open with this machine's key (sealed with another
    // passphrase, or changed on the server); they are not in `records`.
    QStringList unreadableNames;
    // Opaque; hand it back to continue after these changes.
    QString token;
    bool moreComing = false;
    // ZoneNotFound when the zone is gone (deleted on the server, or never made).
    std::optional<CloudError> error;
};

// What a look at a zone's identity found.
struct ZoneIdentity
{
    // The marker made with the zone; none when the zone has none (made by something else, or
    // before zones had one).
    std::optional<QString> marker;
    // ZoneNotFound when the zone is missing; anything else: the look failed.
    std::optional<CloudError> error;
};

// What a read of a machine's checkpoint found: its value, none when it is missing; or the
// error (ZoneNotFound when the zone is missing).
struct CheckpointRead
{
    std::optional<QString> value;
    std::optional<CloudError> error;
    // Who wrote the value (empty: a value from before writers were named).
    QString writer;
    // The revision to write over next; empty when the checkpoint is missing.
    QString revision;

    static CheckpointRead failed(const CloudError &error)
    {
        CheckpointRead read;
        read.error = error;
        return read;
    }
};

// What a write of a machine's checkpoint did: its new revision, or an error. A write that
// failed, a conflicting one among them, says nothing of what the checkpoint holds: the server
// may have taken it and the answer been lost.
struct CheckpointWrite
{
    std::optional<CloudError> error;
    QString revision;
    // Taken without every copy confirmed (a cluster short of nodes): a read soon after may
    // still find the value before.
    bool unsettled = false;

    static CheckpointWrite failed(const CloudError &error)
    {
        CheckpointWrite write;
        write.error = error;
        return write;
    }
};

// Whether a record at change tag `tag` is the one at `known` or older: both in the server's
// form, "N-…" with N growing with every change of the record (CouchDB's revisions), compared
// by N; tags that cannot be read so are compared as they are.
bool isChangeTagAtMost(const QString &tag, const QString &known);

// A client of the record store: zones of records with change tags, conflicts, assets and a
// change feed. Every answer comes on a later turn of the main thread; an answer never comes
// after the store is destroyed. Main thread only.
class RecordStore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Where and as whom the store syncs (server, user, database), so that a saved state made
    // for another is told apart; empty when it cannot tell (no account set up).
    virtual QString accountIdentity() const = 0;
    // Names the key the records are sealed with (never the key itself), so that a state made
    // under another passphrase is told apart; empty when nothing is sealed or the key is not
    // ready yet.
    virtual QString keyIdentity() const { return {}; }
    virtual void accountStatus(std::function<void(CloudAccountStatus)> done) = 0;
    // What keeps every request from reaching the server that the user must fix (the server's
    // certificate is not trusted), as the status words it; none while requests get through
    // or fail for other reasons.
    virtual std::optional<QString> connectionProblem() const { return std::nullopt; }
    // Creates the zone when missing, and its marker when it has none.
    virtual void saveZone(const QString &zone,
                          std::function<void(std::optional<CloudError>)> done) = 0;
    // The zone's marker: made with the zone, so that a zone deleted and made again, or a
    // server that lost its data, is told from the one a saved state knew.
    virtual void zoneIdentity(const QString &zone, std::function<void(ZoneIdentity)> done) = 0;
    // Gives the zone a new marker in place of `previous`, so that every machine that knew the
    // zone starts over with it (it went back to an older copy); a marker other than `previous`
    // is kept (another machine renewed it first).
    virtual void renewZoneMarker(const QString &zone, const QString &previous,
                                 std::function<void(std::optional<CloudError>)> done) = 0;
    // A machine's checkpoint in the zone: a small document of its own, named by `id`, never in
    // the change feed and never copied by a restore that replays the documents. The machine
    // writes a new value after what it sends or fetches, so a zone that went back to an older
    // copy holds an older value or none, whatever the server numbers its changes. One request
    // each.
    virtual void readCheckpoint(const QString &zone, const QString &id,
                                std::function<void(CheckpointRead)> done) = 0;
    // Writes `value`, naming `writer`, over `revision` (read or written last; empty: the
    // checkpoint is not there yet). Fails when the checkpoint is at another revision.
    virtual void writeCheckpoint(const QString &zone, const QString &id, const QString &revision,
                                 const QString &value, const QString &writer,
                                 std::function<void(CheckpointWrite)> done) = 0;
    virtual void modifyRecords(const QString &zone, const QList<CloudRecord> &saves,
                               const QStringList &deletes,
                               std::function<void(RecordSaveOutcome)> done) = 0;
    // An empty token starts from the beginning.
    virtual void fetchChanges(const QString &zone, const QString &token,
                              std::function<void(FetchedRecordChanges)> done) = 0;
    // Waits (a long poll) until the zone changes after the token or a time-out; answers
    // whether something changed. A failure answers false.
    virtual void waitForChanges(const QString &zone, const QString &token,
                                std::function<void(bool)> done) = 0;

Q_SIGNALS:
    void accountChanged(sw::CloudAccountChange change);
};

} // namespace sw
