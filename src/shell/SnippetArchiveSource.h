#pragma once

#include "transfer/SnippetSource.h"

namespace sw {

class SnippetManager;

// The snippet store as the archive sees it. Main thread only.
class SnippetArchiveSource : public SnippetSource
{
public:
    explicit SnippetArchiveSource(SnippetManager &manager)
        : m_manager(manager)
    {
    }

    QList<ArchiveSnippet> snippets() const override;
    int mergeImportedSnippets(const QList<ArchiveSnippet> &snippets) override;

private:
    SnippetManager &m_manager;
};

} // namespace sw
