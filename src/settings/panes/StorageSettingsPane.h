#pragma once

#include "settings/panes/ArchiveActions.h"
#include "settings/panes/SettingsPane.h"
#include "settings/panes/SettingsPaneServices.h"

#include <QDateTime>
#include <QPointer>

class QComboBox;
#include <QMessageBox>

namespace sw {

class SettingsButtonRow;
class SettingsInfoRow;

// The history limit and counts, clearing the history or the pinboards after a confirmation,
// export, import and the import from the other clipboard program, and clearing on quit. Every
// transfer ends in one result alert titled "Stashwell". Main thread only.
class StorageSettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    static inline const QList<qint64> HistorySizeOptions = {0, 25, 50, 100, 200, 500};

    explicit StorageSettingsPane(const SettingsPaneServices &services, QWidget *parent = nullptr);

    // "Stashwell Export <yyyy-MM-dd>.json", the date of that moment in UTC.
    static QString suggestedExportName(const QDateTime &now);
    // "Exported 3 clips, 1 pinboards and 0 snippets."
    static QString exportedMessage(qint64 clips, qint64 pinboards, qint64 snippets);

    QComboBox *historySizePicker() const { return m_sizePicker; }
    SettingsInfoRow *itemsStoredRow() const { return m_itemsStored; }
    SettingsInfoRow *pinnedItemsRow() const { return m_pinnedItems; }
    SettingsButtonRow *dataRow(int index) const { return m_dataRows.at(index); }
    bool isImportingFromPaste() const { return m_importingFromPaste; }
    // The confirmation or result alert while one is up.
    QMessageBox *alert() const { return m_alert && m_alert->isVisible() ? m_alert : nullptr; }
    // The text of the result alert while it is up; empty otherwise.
    QString transferMessage() const;

    void showClearHistoryAlert();
    void showClearPinboardsAlert();
    void exportArchive();
    void importArchive();
    void importFromPaste();

private:
    // Shows the result's text if the pane is still there.
    ArchiveActions::Done resultHandler();
    void updateCounts();
    void showConfirmation(const QString &title, const QString &message,
                          std::function<void()> onClear);
    void showResult(const QString &text);
    QString pasteStartFolder() const;

    SettingsPaneServices m_services;
    QComboBox *m_sizePicker;
    SettingsInfoRow *m_itemsStored;
    SettingsInfoRow *m_pinnedItems;
    QList<SettingsButtonRow *> m_dataRows;
    bool m_importingFromPaste = false;
    bool m_alertIsResult = false;
    QPointer<QMessageBox> m_alert;
};

} // namespace sw
