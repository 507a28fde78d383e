#pragma once

#include "transfer/ArchiveSnippet.h"

#include <QList>

namespace sw {

// What the archive needs of the snippet store; the shell connects the real one.
// Main thread only.
class SnippetSource
{
public:
    virtual ~SnippetSource() = default;

    // Every snippet, in list order.
    virtual QList<ArchiveSnippet> snippets() const = 0;
    // Appends each snippet whose id is new and whose trigger is free and conflicts with no
    // other; saves when any was added. Returns how many were added.
    virtual int mergeImportedSnippets(const QList<ArchiveSnippet> &snippets) = 0;
};

} // namespace sw
