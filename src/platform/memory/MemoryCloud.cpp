/*
 * Holds zones in memory and plays the server for its clients. Each stored or deleted record takes
 * the next number of m_seq, a counter shared by the zones, and changesSince() pages through
 * entries by that number. A deleted record stays as a marked entry so that the feed can report it.
 * Saves are checked against the change tag, checkpoints against their revision, and a stale one is
 * refused. Listeners are told after a change is in place, so they can read it at once.
 */
#include "platform/memory/MemoryCloud.h"

#include <algorithm>

namespace sw {

void MemoryCloud::createZone(const QString &zone, bool marked)
{
    if (m_zones.contains(zone))
        return;
    Zone made;
    // The counter survives wipe() and deleteZone(), so a zone made again gets another marker:
    // zone-1 first, then zone-2.
    if (marked)
        made.marker = QStringLiteral("zone-%1").arg(++m_zonesMade);
    m_zones.insert(zone, made);
}

void MemoryCloud::wipe()
{
    m_zones.clear();
    // m_tag and m_zonesMade run on, so tags, revisions and markers made later differ from those
    // handed out before.
    m_seq = 0;
}

std::optional<QString> MemoryCloud::zoneMarker(const QString &zone) const
{
    const auto found = m_zones.constFind(zone);
    return found == m_zones.constEnd() ? std::nullopt : found->marker;
}

MemoryCloud::Backup MemoryCloud::backup(const QString &zone) const
{
    // A missing zone reads as an empty one without a marker, and restoring that backup creates
    // such a zone.
    const Zone found = m_zones.value(zone);
    Backup backup{zone, {}, found.marker};
    for (const Entry &entry : found.entries) {
        if (!entry.deleted)
            backup.entries.append(entry);
    }
    // The map is ordered by name; restore() numbers entries in list order, so they need to be in
    // feed order here.
    std::sort(backup.entries.begin(), backup.entries.end(),
              [](const Entry &a, const Entry &b) { return a.seq < b.seq; });
    return backup;
}

void MemoryCloud::restore(const Backup &backup)
{
    Zone restored;
    restored.marker = backup.marker;
    m_seq = 0;
    for (Entry entry : backup.entries) {
        // Entries numbered 3, 7 and 9 come back as 1, 2 and 3. Their change tags stay as they
        // were, and listeners are not called.
        entry.seq = ++m_seq;
        restored.entries.insert(entry.record.name, entry);
    }
    m_zones.insert(backup.zone, restored);
}

std::optional<QString> MemoryCloud::readMarker(const QString &zone)
{
    const std::optional<QString> marker = zoneMarker(zone);
    // Counted even when nothing flaps, so whether a read is even depends on all reads so far, of
    // whichever zone.
    const int read = ++m_markerReads;
    switch (markerFlap) {
    case MarkerFlap::None:
        break;
    case MarkerFlap::MissingEveryOtherRead:
        if (read % 2 == 0)
            return std::nullopt;
        break;
    case MarkerFlap::NewEveryRead:
        if (marker)
            return QStringLiteral("%1-read-%2").arg(*marker).arg(read);
        break;
    }
    return marker;
}

void MemoryCloud::renewMarker(const QString &zone, const QString &previous)
{
    auto found = m_zones.find(zone);
    // When two clients both saw zone-1, the first renews it and the second finds another marker
    // and changes nothing. A zone without a marker never matches.
    if (found == m_zones.end() || found->marker != previous)
        return;
    found->marker = QStringLiteral("zone-%1").arg(++m_zonesMade);
    ++m_markerRenewals;
}

void MemoryCloud::deleteZone(const QString &zone)
{
    m_zones.remove(zone);
    notify(zone);
}

std::optional<CloudRecord> MemoryCloud::record(const QString &zone, const QString &name) const
{
    const auto zoneIt = m_zones.constFind(zone);
    if (zoneIt == m_zones.constEnd())
        return std::nullopt;
    const auto it = zoneIt->entries.constFind(name);
    if (it == zoneIt->entries.constEnd() || it->deleted)
        return std::nullopt;
    return it->record;
}

QList<CloudRecord> MemoryCloud::records(const QString &zone) const
{
    QList<CloudRecord> result;
    for (const Entry &entry : m_zones.value(zone).entries) {
        if (!entry.deleted)
            result.append(entry.record);
    }
    return result;
}

void MemoryCloud::failNextSave(const QString &name, CloudErrorCode code,
                               std::optional<std::chrono::seconds> retryAfter)
{
    m_faults.insert(name, CloudError{code, QStringLiteral("injected fault"), retryAfter});
}

std::optional<CloudError> MemoryCloud::saveZone(const QString &zone)
{
    createZone(zone);
    Zone &saved = m_zones[zone];
    // Only a zone that already existed unmarked gets here without a marker; createZone() has just
    // marked a new one.
    if (!saved.marker)
        saved.marker = QStringLiteral("zone-%1").arg(++m_zonesMade);
    return std::nullopt;
}

MemoryCloud::SaveResult MemoryCloud::saveRecord(const QString &zone, const CloudRecord &record)
{
    // Logged before the checks, so refused saves are in the log too.
    m_saveLog.append(record);
    auto fail = [&](CloudErrorCode code, QString description,
                    std::optional<CloudRecord> server = std::nullopt) {
        return SaveResult{std::nullopt,
                          FailedRecordSave{record.name, {code, std::move(description)}, server}};
    };
    // An injected fault comes before the other checks, even for a missing zone, and is used up by
    // this one save.
    if (const auto fault = m_faults.constFind(record.name); fault != m_faults.constEnd()) {
        const CloudError error = *fault;
        m_faults.erase(fault);
        std::optional<CloudRecord> server;
        // A conflict carries the server's record, as the real conflicts below do, so the client
        // can merge.
        if (error.code == CloudErrorCode::ServerRecordChanged)
            server = this->record(zone, record.name);
        return SaveResult{std::nullopt, FailedRecordSave{record.name, error, server}};
    }
    qint64 assetBytes = 0;
    for (const QByteArray &asset : record.assets)
        assetBytes += asset.size();
    // The limit is on the sum: with a limit of 10, assets of 6 and 5 bytes are refused, while
    // exactly 10 bytes pass.
    if (assetLimit > 0 && assetBytes > assetLimit)
        return fail(CloudErrorCode::LimitExceeded, QStringLiteral("over the limit"));
    auto zoneIt = m_zones.find(zone);
    if (zoneIt == m_zones.end())
        return fail(CloudErrorCode::ZoneNotFound, QStringLiteral("Zone not found"));
    auto it = zoneIt->entries.find(record.name);
    // A deleted entry counts as absent: a save without a tag creates the record anew, and one with
    // an old tag gets UnknownItem.
    const bool exists = it != zoneIt->entries.end() && !it->deleted;
    CloudRecord stored;
    // An empty tag means "create" and must find nothing; any other tag means "update" and must
    // equal the stored one.
    if (record.changeTag.isEmpty()) {
        if (exists)
            return fail(CloudErrorCode::ServerRecordChanged, QStringLiteral("Record exists"),
                        it->record);
        stored = CloudRecord::withoutRemovals(record);
    } else {
        if (!exists)
            return fail(CloudErrorCode::UnknownItem, QStringLiteral("Record not found"));
        if (it->record.changeTag != record.changeTag)
            return fail(CloudErrorCode::ServerRecordChanged,
                        QStringLiteral("Record changed on the server"), it->record);
        stored = CloudRecord::applyUpdate(it->record, record);
    }
    stored.changeTag = QStringLiteral("%1-tag").arg(++m_tag);
    // Replaces the entry under that name, so a record appears once in the feed, at its latest
    // change.
    zoneIt->entries.insert(record.name, Entry{stored, ++m_seq, false});
    notify(zone);
    return SaveResult{stored, std::nullopt};
}

bool MemoryCloud::deleteRecord(const QString &zone, const QString &name)
{
    auto zoneIt = m_zones.find(zone);
    if (zoneIt == m_zones.end())
        return false;
    auto it = zoneIt->entries.find(name);
    // Already gone counts as success, without a new feed number or a notification; false means the
    // zone is missing.
    if (it == zoneIt->entries.end() || it->deleted)
        return true;
    it->deleted = true;
    it->seq = ++m_seq;
    it->record.assets.clear();
    notify(zone);
    return true;
}

std::optional<MemoryCloud::Page> MemoryCloud::changesSince(const QString &zone, qint64 since) const
{
    const auto zoneIt = m_zones.constFind(zone);
    if (zoneIt == m_zones.constEnd())
        return std::nullopt;
    QList<Entry> changed;
    for (const Entry &entry : zoneIt->entries) {
        if (entry.seq > since)
            changed.append(entry);
    }
    std::sort(changed.begin(), changed.end(),
              [](const Entry &a, const Entry &b) { return a.seq < b.seq; });
    Page page;
    // With nothing newer, the caller's position is returned unchanged, even when it is ahead of
    // the feed.
    page.lastSeq = since;
    // With pageSize 2 and changes 4, 6 and 9 after 3, the page holds 4 and 6, lastSeq is 6 and
    // more is coming; the next call from 6 gives 9. Cutting before the sort could skip changes.
    if (changed.size() > pageSize) {
        changed.resize(pageSize);
        page.moreComing = true;
    }
    if (!changed.isEmpty())
        page.lastSeq = changed.last().seq;
    page.entries = changed;
    return page;
}

QString MemoryCloud::sequenceText(qint64 seq)
{
    if (clusterLag == 0)
        return QString::number(seq);
    // With clusterLag 3 and seq 10, the first read starts with 10 and the second with 7. The true
    // number follows the infix in both, so sequenceOf() gets 10 either way.
    const qint64 sum = ++m_sequenceReads % 2 == 0 ? std::max<qint64>(0, seq - clusterLag) : seq;
    return QStringLiteral("%1-g1AAAA%2").arg(sum).arg(seq);
}

qint64 MemoryCloud::sequenceOf(const QString &token)
{
    const qsizetype opaque = token.indexOf(QLatin1String("-g1AAAA"));
    // 7 is the length of the infix. A plain number is read whole, and text that is no number gives
    // 0, the start of the feed.
    return (opaque < 0 ? token : token.mid(opaque + 7)).toLongLong();
}

qint64 MemoryCloud::lastSeq(const QString &zone) const
{
    qint64 last = 0;
    // Deleted entries count as well, since a deletion is a change; a missing or empty zone gives
    // 0.
    for (const Entry &entry : m_zones.value(zone).entries)
        last = std::max(last, entry.seq);
    return last;
}

void MemoryCloud::addChangeListener(std::function<void(const QString &)> listener)
{
    m_listeners.append(std::move(listener));
}

void MemoryCloud::notify(const QString &zone)
{
    // Loops over a copy so that a listener may add another one without upsetting the iteration.
    const auto listeners = m_listeners;
    for (const auto &listener : listeners)
        listener(zone);
}

std::optional<MemoryCloud::Checkpoint> MemoryCloud::checkpoint(const QString &zone,
                                                               const QString &id) const
{
    const auto found = m_zones.constFind(zone);
    if (found == m_zones.constEnd() || !found->checkpoints.contains(id))
        return std::nullopt;
    return found->checkpoints.value(id);
}

std::optional<QString> MemoryCloud::writeCheckpoint(const QString &zone, const QString &id,
                                                    const QString &revision, const QString &value,
                                                    const QString &writer)
{
    const auto found = m_zones.find(zone);
    if (found == m_zones.end())
        return std::nullopt;
    const auto current = found->checkpoints.constFind(id);
    // A checkpoint that does not exist counts as having an empty revision, so only an empty
    // `revision` can create it. After a write that answered 0-5, the next one has to bring 0-5.
    if (revision != (current == found->checkpoints.constEnd() ? QString() : current->revision))
        return std::nullopt;
    ++m_checkpointWrites;
    const Checkpoint written{value, writer, QStringLiteral("0-%1").arg(++m_tag)};
    found->checkpoints.insert(id, written);
    return written.revision;
}

} // namespace sw
