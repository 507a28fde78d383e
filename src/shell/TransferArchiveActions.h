#pragma once

#include "settings/panes/ArchiveActions.h"

namespace sw {

class TransferActions;

// The Storage pane's Export, Import and "Import from Paste" rows, done by the transfer code.
// Main thread only.
class TransferArchiveActions : public ArchiveActions
{
public:
    explicit TransferArchiveActions(TransferActions &actions)
        : m_actions(actions)
    {
    }

    void exportArchive(const QString &path, Done done) override;
    void importArchive(const QString &path, Done done) override;
    QStringList pasteCandidateFolders() const override;
    void importFromPaste(const QString &folder, Done done) override;

private:
    TransferActions &m_actions;
};

} // namespace sw
