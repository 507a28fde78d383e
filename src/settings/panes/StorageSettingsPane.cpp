/*
 * Offers the history size, the item counts and the actions on stored data. A data button leads to
 * a confirmation or a file panel, then to a manager or the archive service, whose result text
 * returns through a callback to showResult. Confirmations and results share m_alert, and
 * m_alertIsResult tells them apart. The callbacks hold the pane through a QPointer, so a late
 * result finds either a live pane or null.
 */
#include "settings/panes/StorageSettingsPane.h"

#include "core/ClipboardManager.h"
#include "core/PinboardManager.h"
#include "core/SettingsManager.h"
#include "platform/Clock.h"
#include "settings/panes/ArchiveActions.h"
#include "settings/panes/SettingsButtonRow.h"
#include "settings/panes/SettingsFonts.h"
#include "settings/panes/SettingsGroupBox.h"
#include "settings/panes/SettingsInfoRow.h"
#include "settings/panes/SettingsRow.h"
#include "settings/panes/SettingsToggleRow.h"
#include "settings/panes/TransferPanels.h"

#include "ui/LabelledComboBox.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace sw {

namespace {

const QString PasteSubtitle =
    QStringLiteral("Bring your Paste clipboard history and pinboards into Stashwell");
const QString ImportingSubtitle = QStringLiteral("Importing\u2026");

// These are indexes into m_dataRows, so they must follow the order of the addButtonRow calls in
// the constructor: importFromPaste finds its row at ImportFromPaste, which is 4.
enum DataRow { ClearHistory, ClearPinboards, Export, Import, ImportFromPaste };

} // namespace

StorageSettingsPane::StorageSettingsPane(const SettingsPaneServices &services, QWidget *parent)
    : SettingsPane(QStringLiteral("Storage"), parent)
    , m_services(services)
    , m_sizePicker(new LabelledComboBox)
    , m_itemsStored(new SettingsInfoRow(QStringLiteral("Items stored"), QString()))
    , m_pinnedItems(new SettingsInfoRow(QStringLiteral("Pinned items"), QString()))
{
    SettingsManager &s = services.settings;
    auto *history = new SettingsGroupBox(QStringLiteral("History"));
    auto *sizeRow = new SettingsRow;
    sizeRow->setText(QStringLiteral("Max history size"));
    // Each entry carries its size as item data, so the code below works with sizes and not with
    // positions in the list. A size of 0 is shown as "Unlimited".
    for (qint64 option : HistorySizeOptions)
        m_sizePicker->addItem(option == 0 ? QStringLiteral("Unlimited") : QString::number(option),
                              option);
    m_sizePicker->setFixedWidth(140);
    m_sizePicker->setAccessibleName(QStringLiteral("Max history size"));
    m_sizePicker->setFont(settingsFont(12));
    sizeRow->setTrailing(m_sizePicker);
    // findData gives -1 for a size that is not among the options, and the picker then shows no
    // selection.
    const auto showSize = [this](qint64 size) {
        m_sizePicker->setCurrentIndex(m_sizePicker->findData(size));
    };
    showSize(s.maxHistorySize());
    // activated is emitted for a choice by the user and not for setCurrentIndex, so showSize can
    // follow the settings without writing the size back.
    connect(m_sizePicker, &QComboBox::activated, &s, [this, &s](int index) {
        s.setMaxHistorySize(m_sizePicker->itemData(index).toLongLong());
    });
    connect(&s, &SettingsManager::maxHistorySizeChanged, this, showSize);
    history->addRow(sizeRow);
    history->addRow(m_itemsStored);
    history->addRow(m_pinnedItems);
    addElement(history);

    auto *data = new SettingsGroupBox(QStringLiteral("Data"));
    // Capturing by reference is enough, as this helper is used only while the constructor runs;
    // the connection keeps its own copy of the action.
    const auto addButtonRow = [&](const char *title, const QString &subtitle, const char *button,
                                  void (StorageSettingsPane::*action)()) {
        auto *row =
            new SettingsButtonRow(QString::fromUtf8(title), subtitle, QString::fromUtf8(button));
        connect(row, &SettingsButtonRow::clicked, this, action);
        data->addRow(row);
        m_dataRows.append(row);
    };
    addButtonRow("Clear clipboard history", QStringLiteral("Remove everything except pinned items"),
                 "Clear", &StorageSettingsPane::showClearHistoryAlert);
    addButtonRow("Clear pinboards", QStringLiteral("Remove all pinned items"), "Clear",
                 &StorageSettingsPane::showClearPinboardsAlert);
    addButtonRow("Export data", QStringLiteral("Save history, pinboards and snippets to a file"),
                 "Export", &StorageSettingsPane::exportArchive);
    addButtonRow("Import data",
                 QStringLiteral("Add the contents of an exported file to what you have"), "Import",
                 &StorageSettingsPane::importArchive);
    addButtonRow("Import from Paste", PasteSubtitle, "Import",
                 &StorageSettingsPane::importFromPaste);
    auto *clearOnQuit = new SettingsToggleRow(QStringLiteral("Clear on quit"),
                                              QStringLiteral("Erase history when Stashwell quits"),
                                              services.scheduler);
    clearOnQuit->bind(s, &SettingsManager::clearOnQuit, &SettingsManager::setClearOnQuit,
                      &SettingsManager::clearOnQuitChanged);
    data->addRow(clearOnQuit);
    addElement(data);

    // Without a manager there is no signal to follow, and updateCounts shows 0 for its count.
    if (services.clipboardManager)
        connect(services.clipboardManager, &ClipboardManager::historyChanged, this,
                &StorageSettingsPane::updateCounts);
    if (services.pinboardManager)
        connect(services.pinboardManager, &PinboardManager::pinboardsChanged, this,
                &StorageSettingsPane::updateCounts);
    // Both count rows start with an empty value; this call fills them, since the signals report
    // only later changes.
    updateCounts();
}

QString StorageSettingsPane::suggestedExportName(const QDateTime &now)
{
    // The day is the UTC one: an export made at 23:30 local time, five hours behind UTC, carries
    // the next day's date.
    return QStringLiteral("Stashwell Export ") +
           now.toUTC().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json");
}

QString StorageSettingsPane::exportedMessage(qint64 clips, qint64 pinboards, qint64 snippets)
{
    // Each arg call fills the lowest marker left, so the order of the calls matters: 1200, 3 and 0
    // give "Exported 1200 clips, 3 pinboards and 0 snippets."
    return QStringLiteral("Exported %1 clips, %2 pinboards and %3 snippets.")
        .arg(clips)
        .arg(pinboards)
        .arg(snippets);
}

QString StorageSettingsPane::transferMessage() const
{
    // A confirmation on show yields an empty string; only a result's text is returned.
    return alert() && m_alertIsResult ? m_alert->text() : QString();
}

void StorageSettingsPane::updateCounts()
{
    const qint64 items =
        m_services.clipboardManager ? m_services.clipboardManager->history().size() : 0;
    const qint64 pinned =
        m_services.pinboardManager ? m_services.pinboardManager->totalItemCount() : 0;
    m_itemsStored->setValue(QString::number(items));
    m_pinnedItems->setValue(QString::number(pinned));
}

void StorageSettingsPane::showClearHistoryAlert()
{
    showConfirmation(QStringLiteral("Clear History"),
                     QStringLiteral("This will remove your clipboard history. Items pinned to a "
                                    "pinboard are kept. This cannot be undone."),
                     [this] {
                         // The manager is tested when Clear is clicked; without one the alert
                         // closes and nothing happens.
                         if (m_services.clipboardManager)
                             m_services.clipboardManager->clearHistory(false);
                     });
}

void StorageSettingsPane::showClearPinboardsAlert()
{
    showConfirmation(QStringLiteral("Clear Pinboards"),
                     QStringLiteral("This will remove all pinned items from every pinboard. This "
                                    "cannot be undone."),
                     [this] {
                         if (m_services.pinboardManager)
                             m_services.pinboardManager->clearAllItems();
                     });
}

void StorageSettingsPane::showConfirmation(const QString &title, const QString &message,
                                           std::function<void()> onClear)
{
    // A request made while any alert is up is dropped, whereas showResult replaces the open alert.
    if (alert())
        return;
    m_alertIsResult = false;
    m_alert = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton, this);
    // The box deletes itself once closed, so nothing here frees it.
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *cancel = m_alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *clear = m_alert->addButton(QStringLiteral("Clear"), QMessageBox::DestructiveRole);
    clear->setProperty("destructive", true);
    // Return presses the default button, so a hasty key press cancels instead of clearing.
    m_alert->setDefaultButton(cancel);
    // The signal comes for either button, hence the comparison. The action is moved into the
    // lambda because open() returns at once and the answer arrives after this method has ended.
    connect(m_alert, &QMessageBox::buttonClicked, this,
            [clear, onClear = std::move(onClear)](QAbstractButton *button) {
                if (button == clear)
                    onClear();
            });
    m_alert->open();
}

void StorageSettingsPane::showResult(const QString &text)
{
    // A result takes the place of whatever is open. Closing a confirmation this way clicks no
    // button, so its action does not run.
    if (alert())
        m_alert->close();
    m_alertIsResult = true;
    m_alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Stashwell"), text,
                              QMessageBox::NoButton, this);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    // QMessageBox ignores a close request when it has no escape button. A single button counts as
    // one, so the close above also works when a result is open.
    m_alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    m_alert->open();
}

ArchiveActions::Done StorageSettingsPane::resultHandler()
{
    // The work goes on whatever becomes of the pane; only the result needs it alive.
    QPointer<StorageSettingsPane> self(this);
    // The QPointer is copied into the callback and turns null when the pane is destroyed; a plain
    // pointer would dangle.
    return [self](const QString &text) {
        if (self)
            self->showResult(text);
    };
}

void StorageSettingsPane::exportArchive()
{
    // Tested before the panel opens, so nobody picks a file that could not be written.
    if (!m_services.archive) {
        showResult(QStringLiteral("Export failed: Export is not available in this version."));
        return;
    }
    TransferPanels &panels = m_services.panels ? *m_services.panels : TransferPanels::fileDialogs();
    const QString path = panels.chooseSaveFile(
        window(), suggestedExportName(m_services.clock.now()),
        QStringLiteral("The export contains your clipboard history in readable form. Keep it "
                       "somewhere private."));
    // An empty path ends the export without a message.
    if (path.isEmpty())
        return;
    m_services.archive->exportArchive(path, resultHandler());
}

void StorageSettingsPane::importArchive()
{
    // The same order as in exportArchive: service first, then the panel, then the work with its
    // result handler.
    if (!m_services.archive) {
        showResult(QStringLiteral("Import failed: Import is not available in this version."));
        return;
    }
    TransferPanels &panels = m_services.panels ? *m_services.panels : TransferPanels::fileDialogs();
    const QString path = panels.chooseOpenFile(
        window(), QStringLiteral("Choose a Stashwell export. Its contents are added to what you "
                                 "already have."));
    if (path.isEmpty())
        return;
    m_services.archive->importArchive(path, resultHandler());
}

// Uses the archive service without testing it, so callers must do that first, as importFromPaste
// does.
QString StorageSettingsPane::pasteStartFolder() const
{
    const QStringList candidates = m_services.archive->pasteCandidateFolders();
    // The order of the candidates is their priority: the first folder that exists wins.
    for (const QString &folder : candidates) {
        if (QFileInfo::exists(folder))
            return folder;
    }
    // When none exists, the panel starts in the parent of the first candidate: /a/b and /a/c give
    // /a. An empty list gives an empty string.
    return candidates.isEmpty() ? QString() : QFileInfo(candidates.first()).path();
}

void StorageSettingsPane::importFromPaste()
{
    // Allows one import at a time. The flag is cleared only in the callback below, so further
    // clicks do nothing until the archive service reports back.
    if (m_importingFromPaste)
        return;
    if (!m_services.archive) {
        showResult(QStringLiteral("Import failed: Import is not available in this version."));
        return;
    }
    TransferPanels &panels = m_services.panels ? *m_services.panels : TransferPanels::fileDialogs();
    const QString folder = panels.chooseFolder(
        window(), pasteStartFolder(),
        QStringLiteral("Choose Paste\u2019s data folder (com.wiheads.paste or "
                       "com.wiheads.paste-setapp, in Library \u203A Application Support). "
                       "Paste\u2019s own data is not changed."),
        QStringLiteral("Import"));
    if (folder.isEmpty())
        return;
    // Set after the folder is chosen, so cancelling leaves the row as it was, and before the call,
    // so that a callback arriving before importFromPaste returns still finds this state to undo.
    m_importingFromPaste = true;
    m_dataRows.at(ImportFromPaste)->setSubtitle(ImportingSubtitle);
    // The merge runs whatever becomes of the pane; only the result needs it alive.
    QPointer<StorageSettingsPane> self(this);
    m_services.archive->importFromPaste(folder, [self](const QString &text) {
        if (!self)
            return;
        // The callback gets just a text, for success and failure alike, so the row is made ready
        // again in either case before the result is shown.
        self->m_importingFromPaste = false;
        self->m_dataRows.at(ImportFromPaste)->setSubtitle(PasteSubtitle);
        self->showResult(text);
    });
}

} // namespace sw
