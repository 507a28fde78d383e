#include "sync/ServerCheckpoint.h"

#include <QJsonArray>
#include <QUuid>

namespace sw {

namespace {

// Values kept as ones the zone may hold: each failed write adds one, and only the latest the
// server took can be there.
constexpr qsizetype MaxMayHold = 16;

QString randomText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

ServerCheckpoint::ServerCheckpoint(const QString &place)
    : m_id(randomText())
    , m_place(place)
    // A new random id: nothing is there yet.
    , m_revision(QString())
{
}

ServerCheckpoint ServerCheckpoint::fromJson(const QJsonObject &json, const QString &place,
                                            bool *copied)
{
    const QString savedIn = json.value(QStringLiteral("place")).toString();
    const QString id = json.value(QStringLiteral("id")).toString();
    // Copied from another machine or folder, which goes on writing the checkpoint it names.
    const bool elsewhere = !savedIn.isEmpty() && savedIn != place;
    if (copied)
        *copied = elsewhere && !id.isEmpty();
    if (elsewhere || id.isEmpty())
        return ServerCheckpoint(place);
    // A state from before places were kept is taken as this place's: another machine that
    // shares it is told by the values it writes.
    ServerCheckpoint checkpoint(place);
    checkpoint.m_id = id;
    checkpoint.m_value = json.value(QStringLiteral("value")).toString();
    for (const QJsonValue &value : json.value(QStringLiteral("mayHold")).toArray()) {
        if (value.isString() && !value.toString().isEmpty())
            checkpoint.m_mayHold.append(value.toString());
    }
    const QString unsettled = json.value(QStringLiteral("unsettled")).toString();
    if (!unsettled.isEmpty() && !checkpoint.m_mayHold.contains(unsettled))
        checkpoint.m_mayHold.append(unsettled);
    // Read at the first look.
    checkpoint.m_revision.reset();
    // A write may have been due when the state was written: one more costs a request.
    checkpoint.m_due = true;
    return checkpoint;
}

QJsonObject ServerCheckpoint::toJson() const
{
    QJsonObject json{{QStringLiteral("id"), m_id},
                     {QStringLiteral("value"), m_value},
                     {QStringLiteral("place"), m_place}};
    if (!m_mayHold.isEmpty())
        json.insert(QStringLiteral("mayHold"), QJsonArray::fromStringList(m_mayHold));
    return json;
}

bool ServerCheckpoint::shouldRead() const
{
    return !m_value.isEmpty() || !m_mayHold.isEmpty() || !m_revision;
}

bool ServerCheckpoint::expects(const QString &value) const
{
    return value == m_value || m_mayHold.contains(value);
}

ServerCheckpoint::Finding ServerCheckpoint::found(const CheckpointRead &read,
                                                  const ServerCheckpoint &asked)
{
    // A write answered since the read was asked knows better what the zone holds now.
    const bool current = asked.m_answers == m_answers;
    // The zone held a value of this machine's when the read was asked.
    const bool knew = !asked.m_value.isEmpty();
    if (!read.value) {
        if (current)
            m_revision = QString();
        return knew ? Finding::WentBack : Finding::Holds;
    }
    if (expects(*read.value) || asked.expects(*read.value)) {
        if (current)
            learn(*read.value, read.revision);
        return Finding::Holds;
    }
    // Values written before they named their writer count as this machine's.
    if (!read.writer.isEmpty() && read.writer != m_place)
        return Finding::AnotherWriter;
    if (!knew) {
        // Nothing written here since the zone was new to the state: it is written over.
        if (current)
            m_revision = read.revision;
        return Finding::Holds;
    }
    return Finding::WentBack;
}

void ServerCheckpoint::learn(const QString &value, const QString &revision)
{
    m_revision = revision;
    if (value == m_value)
        return;
    // A value sent without an answer was taken; the one before may still be read on a node
    // that lags.
    if (!m_value.isEmpty() && !m_mayHold.contains(m_value))
        m_mayHold.append(m_value);
    m_value = value;
    m_mayHold.removeAll(value);
}

std::optional<ServerCheckpoint::Write> ServerCheckpoint::beginWrite()
{
    if (!m_due || isWriting() || !m_revision)
        return std::nullopt;
    m_due = false;
    m_writing = randomText();
    // Expected from now on, whatever the answer: the server may take it and the answer be lost.
    m_mayHold.append(m_writing);
    while (m_mayHold.size() > MaxMayHold)
        m_mayHold.removeFirst();
    return Write{m_id, *m_revision, m_writing, m_place};
}

void ServerCheckpoint::written(const CheckpointWrite &answer, bool stale)
{
    ++m_answers;
    const QString sent = std::exchange(m_writing, QString());
    if (stale || sent.isEmpty())
        return;
    if (answer.error) {
        // Refused, conflicting or lost: the value sent stays one the zone may hold, and the
        // next look reads what it holds before anything is written over it.
        m_revision.reset();
        m_due = true;
        return;
    }
    const QString before = std::exchange(m_value, sent);
    m_revision = answer.revision;
    m_mayHold.removeAll(sent);
    if (!answer.unsettled) {
        // Written over the revision known: the zone held what this machine knew, and now
        // holds this value alone.
        m_mayHold.clear();
    } else if (!before.isEmpty() && !m_mayHold.contains(before)) {
        // Taken without every copy confirmed: a read soon after may still find the one before.
        m_mayHold.append(before);
    }
}

void ServerCheckpoint::restart()
{
    m_value.clear();
    m_mayHold.clear();
    m_revision.reset();
    m_due = true;
}

void ServerCheckpoint::takeOwn()
{
    m_id = randomText();
    m_value.clear();
    m_mayHold.clear();
    m_revision = QString();
    m_due = true;
}

} // namespace sw
