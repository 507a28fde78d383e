/*
 * Converts snippets between the manager's type and the archive's in both directions, keeping their
 * order; fields are matched by position, so reordering either struct's fields would mix up values.
 */
#include "shell/SnippetArchiveSource.h"

#include "snippets/SnippetManager.h"

namespace sw {

QList<ArchiveSnippet> SnippetArchiveSource::snippets() const
{
    QList<ArchiveSnippet> out;
    for (const Snippet &s : m_manager.snippets())
        out.append(ArchiveSnippet{s.id, s.name, s.trigger, s.content, s.isEnabled});
    return out;
}

int SnippetArchiveSource::mergeImportedSnippets(const QList<ArchiveSnippet> &snippets)
{
    QList<Snippet> imported;
    for (const ArchiveSnippet &s : snippets)
        imported.append(Snippet{s.id, s.name, s.trigger, s.content, s.isEnabled});
    return m_manager.mergeImportedSnippets(imported);
}

} // namespace sw
