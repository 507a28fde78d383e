#pragma once

#include "transfer/SnippetSource.h"

namespace sw::test {

// Snippets in memory, merging by the store's rule: a new id with a trigger nobody uses.
class FakeSnippetSource : public SnippetSource
{
public:
    QList<ArchiveSnippet> snippets() const override { return list; }
    int mergeImportedSnippets(const QList<ArchiveSnippet> &incoming) override
    {
        int added = 0;
        for (const ArchiveSnippet &s : incoming) {
            const bool taken =
                std::any_of(list.cbegin(), list.cend(), [&](const ArchiveSnippet &o) {
                    return o.id == s.id || o.trigger == s.trigger;
                });
            if (!taken) {
                list.append(s);
                ++added;
            }
        }
        return added;
    }

    QList<ArchiveSnippet> list;
};

} // namespace sw::test
