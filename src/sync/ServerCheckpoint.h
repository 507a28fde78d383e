#pragma once

#include "platform/cloud/RecordStore.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace sw {

// This machine's checkpoint in the zone (RecordStore::readCheckpoint): after what it sends or
// fetches, the machine writes a new random value over the revision it last read or wrote. A
// zone that lacks a value this machine wrote went back to an older copy: a restore of the
// database's files brings back an older value, a restore that replays the documents none at
// all. Unlike the server's count of changes it is one document, read and written whole, so it
// does not differ between a cluster's nodes.
//
// Only a read tells what the zone holds. A write that failed, was refused as conflicting or
// whose answer never came may still have been taken: the value sent stays one the zone may
// hold until a later write over a known revision succeeds. Each value names its writer, the
// place the state lives in (this machine and data folder): a value neither expected nor
// written here was written by another machine that uses the same checkpoint (its data folder
// was copied from this one, or this one from it), and this machine takes a checkpoint of its
// own instead of starting over. A state loaded in another place than it was written in takes
// one of its own at once. Value type; main thread only.
class ServerCheckpoint
{
public:
    // What a read of the checkpoint shows.
    enum class Finding {
        // A value the zone may hold, or nothing to compare yet.
        Holds,
        // Missing, or an older value this machine wrote: the zone went back to an older copy.
        WentBack,
        // A value written in another place: another machine writes this checkpoint.
        AnotherWriter,
    };
    // A write to send.
    struct Write
    {
        QString id;
        QString revision;
        QString value;
        QString writer;
    };

    // A checkpoint of its own for a state in `place`: nothing written yet.
    explicit ServerCheckpoint(const QString &place = {});
    // The saved form; a state saved in another place gets a new checkpoint (`copied` says so).
    static ServerCheckpoint fromJson(const QJsonObject &json, const QString &place,
                                     bool *copied = nullptr);
    QJsonObject toJson() const;

    const QString &id() const { return m_id; }
    const QString &value() const { return m_value; }
    const QStringList &mayHold() const { return m_mayHold; }
    bool isDue() const { return m_due; }
    bool isWriting() const { return !m_writing.isEmpty(); }
    // Whether a look at the zone reads it: something to compare, or its revision to learn.
    bool shouldRead() const;
    // Something was sent or fetched: a new value is due.
    void markDue() { m_due = true; }

    // What a read asked for when the checkpoint was `asked` found, and what it teaches.
    Finding found(const CheckpointRead &read, const ServerCheckpoint &asked);
    // The write due now: none when nothing is due, one is on its way, or the revision to write
    // over is not known (the next look reads it).
    std::optional<Write> beginWrite();
    // The answer to the write on its way; `stale` when the zone started over meanwhile.
    void written(const CheckpointWrite &answer, bool stale = false);
    // The zone is new to the state: nothing to compare until the next write.
    void restart();
    // Another machine writes this checkpoint: this one takes its own.
    void takeOwn();

private:
    bool expects(const QString &value) const;
    // A read found `value` at `revision`, and nothing answered since.
    void learn(const QString &value, const QString &revision);

    QString m_id;
    QString m_place;
    // The value the zone held when this machine last knew; empty: none written to this zone.
    QString m_value;
    // Other values the zone may hold: sent without an answer, or the one before a write taken
    // without every copy confirmed (a read may still find it).
    QStringList m_mayHold;
    // The revision to write over; empty: the checkpoint is not there; none: not known.
    std::optional<QString> m_revision;
    QString m_writing;
    bool m_due = true;
    // Counts write answers, so a read asked before one does not undo what it taught.
    quint64 m_answers = 0;
};

} // namespace sw
