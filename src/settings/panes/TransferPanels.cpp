/*
 * Lets the user pick a save file, an open file or a folder through modal Qt dialogs. Each choose
 * method has the matching make function build a dialog: makeDialog gives the common base, the
 * function sets modes and labels, and addMessage inserts the text. The dialog then goes to run,
 * which blocks until it closes and turns the outcome into a path. Nothing is kept between calls,
 * as each dialog is destroyed once its path is returned.
 */
#include "settings/panes/TransferPanels.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace sw {

namespace {

// Room for a dated export name and more, whatever the dialog's labels need.
constexpr int NameFieldMinimumWidth = 320;
constexpr int DialogMinimumWidth = 640;

// Qt's own dialog, so that the message can have a label of its own: a desktop's dialog shows
// at most a title, which cuts a sentence short.
std::unique_ptr<QFileDialog> makeDialog(QWidget *parent, const QString &title,
                                        const QString &folder, const QString &filter)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title, folder, filter);
    // Set before anything else touches the dialog: the layout that addMessage rearranges and the
    // name field that makeSaveDialog looks up exist only in Qt's own dialog, not in a native one.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setMinimumWidth(DialogMinimumWidth);
    return dialog;
}

// Puts the message above the dialog's fields, across its whole width.
void addMessage(QFileDialog &dialog, const QString &message)
{
    auto *label = new QLabel(message, &dialog);
    label->setObjectName(QStringLiteral("message"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Qt's dialog lays itself out in a grid, which is an internal detail. With another kind of
    // layout the message is simply added to it, and with none the label stays an unplaced child.
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    if (!grid) {
        if (dialog.layout())
            dialog.layout()->addWidget(label);
        return;
    }
    struct Placed
    {
        QLayoutItem *item;
        int row, column, rowSpan, columnSpan;
    };
    QList<Placed> placed;
    // QGridLayout cannot insert a row, so the grid is emptied and refilled. Index 0 is read each
    // time because the remaining items move down, and the position must be read before takeAt
    // removes the item. takeAt hands over the item without deleting it.
    while (grid->count() > 0) {
        Placed p{};
        grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(0);
        placed.append(p);
    }
    // A column span of -1 reaches the right edge. Row 0 is free because the old items go back one
    // row lower with their spans kept: one at row 2, column 1 returns to row 3, column 1.
    grid->addWidget(label, 0, 0, 1, -1);
    for (const Placed &p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
}

class FileDialogPanels : public TransferPanels
{
public:
    QString chooseSaveFile(QWidget *parent, const QString &suggestedName,
                           const QString &message) override
    {
        // The temporary dialog lives until the end of this full expression, so it outlasts run and
        // is destroyed only after the path has been produced.
        return run(*makeSaveDialog(parent, suggestedName, message));
    }

    QString chooseOpenFile(QWidget *parent, const QString &message) override
    {
        return run(*makeOpenDialog(parent, message));
    }

    QString chooseFolder(QWidget *parent, const QString &startFolder, const QString &message,
                         const QString &prompt) override
    {
        return run(*makeFolderDialog(parent, startFolder, message, prompt));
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
    // Built on the first call and kept until the program ends; callers get a reference and must
    // not delete it.
    static FileDialogPanels panels;
    return panels;
}

std::unique_ptr<QFileDialog> TransferPanels::makeSaveDialog(QWidget *parent,
                                                            const QString &suggestedName,
                                                            const QString &message)
{
    auto dialog = makeDialog(parent, QStringLiteral("Export"),
                             QDir::homePath() + QLatin1Char('/') + suggestedName,
                             QStringLiteral("JSON (*.json)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets one: "clips" is returned as "clips.json".
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->selectFile(suggestedName);
    addMessage(*dialog, message);
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        // Measured in the field's own font, with two wide letters to spare. A need of 250 gives
        // the minimum of 320, a need of 400 gives 400.
        const int needed =
            name->fontMetrics().horizontalAdvance(suggestedName + QStringLiteral("MM"));
        name->setMinimumWidth(std::max(NameFieldMinimumWidth, needed));
    }
    return dialog;
}

std::unique_ptr<QFileDialog> TransferPanels::makeOpenDialog(QWidget *parent, const QString &message)
{
    auto dialog = makeDialog(parent, QStringLiteral("Import"), QDir::homePath(),
                             QStringLiteral("JSON (*.json)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    addMessage(*dialog, message);
    return dialog;
}

std::unique_ptr<QFileDialog> TransferPanels::makeFolderDialog(QWidget *parent,
                                                              const QString &startFolder,
                                                              const QString &message,
                                                              const QString &prompt)
{
    auto dialog = makeDialog(parent, prompt, startFolder, QString());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // Hidden is added to the existing flags, as setFilter replaces the whole set and would
    // otherwise drop the dialog's usual entries.
    dialog->setFilter(dialog->filter() | QDir::Hidden);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    addMessage(*dialog, message);
    return dialog;
}

} // namespace sw
