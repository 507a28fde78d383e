#include "settings/panes/TransferPanels.h"

#include <QDir>
#include <QFileDialog>

namespace sw {

namespace {

class FileDialogPanels : public TransferPanels
{
public:
    QString chooseSaveFile(QWidget *parent, const QString &suggestedName,
                           const QString &message) override
    {
        QFileDialog dialog(parent, message, QDir::homePath() + QLatin1Char('/') + suggestedName,
                           QStringLiteral("JSON (*.json)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("json"));
        dialog.selectFile(suggestedName);
        dialog.setLabelText(QFileDialog::LookIn, message);
        return run(dialog);
    }

    QString chooseOpenFile(QWidget *parent, const QString &message) override
    {
        QFileDialog dialog(parent, message, QDir::homePath(), QStringLiteral("JSON (*.json)"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return run(dialog);
    }

    QString chooseFolder(QWidget *parent, const QString &startFolder, const QString &message,
                         const QString &prompt) override
    {
        QFileDialog dialog(parent, message, startFolder);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setFilter(dialog.filter() | QDir::Hidden);
        dialog.setLabelText(QFileDialog::Accept, prompt);
        return run(dialog);
    }

private:
    static QString run(QFileDialog &dialog)
    {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().first();
    }
};

} // namespace

TransferPanels &TransferPanels::fileDialogs()
{
    static FileDialogPanels panels;
    return panels;
}

} // namespace sw
