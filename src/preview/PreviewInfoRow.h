#pragma once

#include "core/ClipboardItem.h"
#include "preview/PreviewServices.h"

#include <QWidget>

class QLabel;

namespace sw {

class InfoRowButton;

// The row at the bottom of the preview card: character, word and line counts of a text or file
// item (with "Show in Files" for files), a link's address with "Open in <browser>", an image's
// size with "Copy to Clipboard". Main thread only.
class PreviewInfoRow : public QWidget
{
    Q_OBJECT
public:
    PreviewInfoRow(const ClipboardItem &item, const QString &editableContent,
                   const PreviewServices &services, std::function<void()> onCloseAll,
                   QWidget *parent = nullptr);

    // The action button, or null when the item has none.
    InfoRowButton *button() const { return m_button; }
    // The texts of the row's left side, in order (counts and separators, or the one label).
    QStringList texts() const;

    // "Open in <browser>" for a link whose text parses as an address (else nothing happens).
    void openInBrowser();
    void copyToClipboard();
    void showInFiles();

private:
    void buildStatistics(const QString &text);

    ClipboardItem m_item;
    PreviewServices m_services;
    std::function<void()> m_onCloseAll;
    QList<QLabel *> m_labels;
    InfoRowButton *m_button = nullptr;
};

} // namespace sw
