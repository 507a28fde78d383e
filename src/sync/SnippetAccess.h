#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>

namespace sw {

// A snippet as sync sees the local list.
struct LocalSnippet
{
    QUuid id;
    QString name;
    QString trigger;
    QString content;
    bool isEnabled = true;
    friend bool operator==(const LocalSnippet &, const LocalSnippet &) = default;
};

// How the coordinator reaches the snippets (a feature it does not link): the shell fills these
// in and reports changes and deletions through SyncCoordinator::snippetsChanged and
// SyncCoordinator::snippetsDeleted. Empty functions: no snippets on this machine.
struct SnippetAccess
{
    std::function<QList<LocalSnippet>()> snippets;
    // Replaces the snippet with the same id or appends it, and saves; reports no deletion.
    std::function<void(const LocalSnippet &)> upsertRemote;
    // Removes the snippet and saves; reports no deletion.
    std::function<void(const QUuid &)> remove;
};

} // namespace sw
