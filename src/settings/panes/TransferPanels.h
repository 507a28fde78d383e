#pragma once

#include <QString>

#include <memory>

class QFileDialog;
class QWidget;

namespace sw {

// The file panels of the Storage pane; each answers the chosen path, or empty when cancelled.
// The program's are Qt's own file dialogs; tests answer at once. Main thread only.
class TransferPanels
{
public:
    virtual ~TransferPanels() = default;

    // A JSON file to save to, the name field preset to suggestedName.
    virtual QString chooseSaveFile(QWidget *parent, const QString &suggestedName,
                                   const QString &message) = 0;
    // A JSON file to read.
    virtual QString chooseOpenFile(QWidget *parent, const QString &message) = 0;
    // A folder, hidden files shown, starting at startFolder when it is not empty.
    virtual QString chooseFolder(QWidget *parent, const QString &startFolder,
                                 const QString &message, const QString &prompt) = 0;

    // Qt's file dialogs, each with its message in a label above the fields.
    static TransferPanels &fileDialogs();

    // The dialogs fileDialogs() runs, made but not run.
    static std::unique_ptr<QFileDialog>
    makeSaveDialog(QWidget *parent, const QString &suggestedName, const QString &message);
    static std::unique_ptr<QFileDialog> makeOpenDialog(QWidget *parent, const QString &message);
    static std::unique_ptr<QFileDialog> makeFolderDialog(QWidget *parent,
                                                         const QString &startFolder,
                                                         const QString &message,
                                                         const QString &prompt);
};

} // namespace sw
