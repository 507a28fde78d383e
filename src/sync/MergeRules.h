#pragma once

#include "sync/SyncClip.h"

#include <QList>
#include <QUuid>

#include <optional>
#include <utility>

namespace sw {

// The rules that decide what survives concurrent changes; every tie is broken the same way on
// every machine.

// The newer modifiedAt wins the fields (the remote one on a tie); lastUsedAt takes the later
// and createdAt the earlier date.
SyncClip mergeClipVersions(const SyncClip &local, const SyncClip &remote);

// The same copy captured on two machines (other ids, same hash and type, other devices):
// (kept, dropped), keeping the earlier createdAt, then the smaller id text. The kept clip gets
// the later lastUsedAt.
std::optional<std::pair<SyncClip, SyncClip>> detectDuplicateClips(const SyncClip &local,
                                                                  const SyncClip &remote);

// Three-way merge of a pinboard's clip list: remote order first, then local additions; a
// removal since the ancestor on either side wins; without an ancestor, the union.
QList<QUuid> mergeClipIDs(const QList<QUuid> &local, const QList<QUuid> &remote,
                          const std::optional<QList<QUuid>> &ancestor);

} // namespace sw
