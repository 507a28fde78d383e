/*
 * Builds one row for a clipboard item: labels on the left, at most one action button on the right,
 * both chosen by the item's type at construction. The constructor collects the labels in m_labels
 * and lays them out in that order, which is also the order texts() reports. A click runs one of
 * the public action methods, which work from the row's own copy of the item, not from the labels.
 * The services are copied as well, but the objects they refer to must outlive the row.
 */
#include "preview/PreviewInfoRow.h"

#include "core/ClipboardManager.h"
#include "core/ItemImages.h"
#include "platform/FileSelectionReveal.h"
#include "platform/Workspace.h"
#include "preview/DefaultBrowser.h"
#include "preview/InfoRowButton.h"
#include "preview/PreviewStyle.h"
#include "preview/TextStatistics.h"
#include "preview/WebAddress.h"
#include "ui/PeopleText.h"

#include <QHBoxLayout>
#include <QLabel>

namespace sw {

namespace {

QString openInText(const QString &browser)
{
    return QStringLiteral("Open in ") + browser;
}

} // namespace

PreviewInfoRow::PreviewInfoRow(const ClipboardItem &item, const QString &editableContent,
                               const PreviewServices &services, std::function<void()> onCloseAll,
                               QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_services(services)
    , m_onCloseAll(std::move(onCloseAll))
{
    PreviewStyle::fill(this, PaletteColor::surfaceRaised);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    using Type = ClipboardItem::ClipboardType;
    switch (item.type) {
    case Type::Url: {
        // Text that does not parse as an address gets no label, yet the button is still made;
        // openInBrowser parses again and then does nothing.
        if (const auto url = previewableUrl(item.content.whole().text())) {
            auto *address = PreviewStyle::label(QString(), 11, PaletteColor::textPrimary);
            // The label is made empty first because the text is measured with the label's own
            // font. Cutting in the middle at 520 pixels keeps the start and the end of the address
            // readable, and the tooltip holds all of it.
            address->setText(
                address->fontMetrics().elidedText(url->toString(), Qt::ElideMiddle, 520));
            address->setToolTip(url->toString());
            m_labels.append(address);
        }
        // The browser's name is asked for on the first link shown; until it comes the button
        // says "Browser", which is also the name when the desktop names none.
        const std::optional<QString> browser = DefaultBrowser::knownName();
        m_button = new InfoRowButton(QStringLiteral("link"),
                                     openInText(browser.value_or(DefaultBrowser::nameFor({}))));
        if (!browser) {
            DefaultBrowser::ask(
                services.scheduler, m_button,
                [button = m_button](const QString &name) { button->setTitle(openInText(name)); });
        }
        connect(m_button, &QAbstractButton::clicked, this, &PreviewInfoRow::openInBrowser);
        break;
    }
    case Type::Image:
        // Without a store or a known size only the label is missing; the copy button stays.
        if (services.imageStore) {
            if (const auto size = ItemImages::dimensionsText(item, *services.imageStore))
                m_labels.append(PreviewStyle::label(*size, 11, PaletteColor::textSecondary));
        }
        m_button = new InfoRowButton(QStringLiteral("doc.on.clipboard"),
                                     QStringLiteral("Copy to Clipboard"));
        connect(m_button, &QAbstractButton::clicked, this, &PreviewInfoRow::copyToClipboard);
        break;
    case Type::Text:
    case Type::File:
        // The counts describe the text handed to the constructor, not the item's stored content.
        buildStatistics(editableContent);
        // A file item without URLs shows its counts but has no button, so button() is null.
        if (item.type == Type::File && item.fileURLs && !item.fileURLs->isEmpty()) {
            m_button = new InfoRowButton(QStringLiteral("folder"),
                                         textForPeople(QStringLiteral("Show in Finder")));
            connect(m_button, &QAbstractButton::clicked, this, &PreviewInfoRow::showInFiles);
        }
        break;
    }
    // Adding a widget to the layout makes this row its parent, and so its owner. The stretch after
    // the labels pushes the button to the right edge.
    for (QLabel *label : m_labels)
        row->addWidget(label);
    row->addStretch(1);
    if (m_button)
        row->addWidget(m_button);
}

void PreviewInfoRow::buildStatistics(const QString &text)
{
    using namespace TextStatistics;
    const auto count = [](const QString &t) {
        return PreviewStyle::label(t, 11, PaletteColor::textSecondary);
    };
    const auto dot = [] {
        return PreviewStyle::label(QStringLiteral("·"), 11, PaletteColor::textTertiary);
    };
    // Five labels in all, so texts() returns the separators as entries of their own, at indexes 1
    // and 3.
    m_labels = {count(charactersText(characterCount(text))), dot(),
                count(wordsText(wordCount(text))), dot(), count(linesText(lineCount(text)))};
}

QStringList PreviewInfoRow::texts() const
{
    QStringList out;
    for (const QLabel *label : m_labels)
        out.append(label->text());
    return out;
}

void PreviewInfoRow::openInBrowser()
{
    const auto url = previewableUrl(m_item.content.whole().text());
    if (!url)
        return;
    // Without a workspace nothing opens, but onCloseAll still runs. It comes last, so nothing here
    // touches the row after it.
    if (m_services.workspace)
        m_services.workspace->openURL(*url);
    if (m_onCloseAll)
        m_onCloseAll();
}

void PreviewInfoRow::copyToClipboard()
{
    // An image's (the only item with this button): no text to read.
    static_cast<void>(m_services.clipboardManager.copyToPasteboard(m_item, true));
}

void PreviewInfoRow::showInFiles()
{
    if (!m_item.fileURLs)
        return;
    QStringList paths;
    // Only local files have a path to show, so other URLs are skipped; when none is left, no
    // window is asked for. Unlike openInBrowser, this does not call onCloseAll.
    for (const QUrl &url : *m_item.fileURLs) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (paths.isEmpty())
        return;
    // One file-manager window with the whole selection.
    if (m_services.revealFiles)
        m_services.revealFiles(paths);
    else
        FileSelectionReveal().reveal(paths);
}

} // namespace sw
