/*
 * Builds the preview of one item as a column: a bordered card with header, body, optional quick
 * actions and information row, and the arrow strip below it. The constructor reads the item's text
 * once into m_wholeText and m_editableContent, and the text body, the information row and the
 * state of the Edit button all rest on that reading. makeBody() picks a widget by the item's type
 * and hands over to makeTextBody() for text and for links it cannot show as a page, and each path
 * records its BodyKind. What the user asks for leaves through the callbacks, which are tested
 * before they are called, so the view neither closes itself nor opens an editor.
 */
#include "preview/PreviewView.h"

#include "core/ItemImages.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "platform/Workspace.h"
#include "preview/ArrowShape.h"
#include "preview/ArrowStrip.h"
#include "preview/AttributedTextView.h"
#include "preview/CheckerboardImageView.h"
#include "preview/FilePreviewRow.h"
#include "preview/PinboardMenuButton.h"
#include "preview/PreviewInfoRow.h"
#include "preview/PreviewStyle.h"
#include "preview/ShareButton.h"
#include "preview/WebAddress.h"
#include "preview/WebPageView.h"
#include "quickactions/QuickActionsBar.h"
#include "ui/Announcer.h"
#include "ui/HighlightedCode.h"
#include "ui/SymbolView.h"
#include "ui/SyntaxHighlighter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace sw {

namespace {

// The card's 1-point border in the border colour.
class PreviewCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::surfaceBackground(palette()));
        painter.setPen(Palette::surfaceBorder(palette()));
        // With a pen one pixel wide, drawRect() puts the right and bottom lines one pixel beyond
        // the rectangle's size. For a card of 100 by 50 the adjusted size is 99 by 49, which puts
        // those lines at x = 99 and y = 49, the last visible pixels.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

// m_editableContent is initialised from m_wholeText, so the class must keep declaring the two in
// that order. If the whole text could not be read, the head stands in for it here.
PreviewView::PreviewView(const ClipboardItem &item, const PreviewServices &services,
                         PreviewEditingState &, double arrowX, PreviewCallbacks callbacks,
                         QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_services(services)
    , m_callbacks(std::move(callbacks))
    , m_wholeText(item.content.whole())
    , m_editableContent(m_wholeText ? m_wholeText.text() : item.content.head())
{
    setAccessibleName(QStringLiteral("Preview"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The card must exist before makeHeader() and makeBody() run, since both use m_card as the
    // parent of what they build.
    m_card = new PreviewCard(this);
    auto *cardColumn = new QVBoxLayout(m_card);
    // The one-pixel margin keeps the children off the border that PreviewCard paints; the header's
    // fill would otherwise cover it.
    cardColumn->setContentsMargins(1, 1, 1, 1);
    cardColumn->setSpacing(0);
    cardColumn->addWidget(makeHeader());
    m_body = makeBody();
    // Only the body has a stretch factor, so it takes the spare height while the rows around it
    // keep theirs.
    cardColumn->addWidget(m_body, 1);
    if (services.quickActions) {
        m_quickActions = new QuickActionsBar(item, *services.quickActions, m_card);
        cardColumn->addWidget(m_quickActions);
    }
    // Gets the same string the text body shows, which is only the head when the whole could not be
    // read.
    m_info = new PreviewInfoRow(item, m_editableContent, services, m_callbacks.onCloseAll, m_card);
    cardColumn->addWidget(m_info);
    column->addWidget(m_card, 1);
    m_arrow = new ArrowStrip(arrowX, this);
    column->addWidget(m_arrow);
}

PreviewView::~PreviewView() = default;

// Builds the row from left to right: Close, the source app's icon with the type label, then the
// actions. Members for absent parts stay null: m_pinboards and m_announcer without a pinboard
// manager, m_edit for files. It reads m_wholeText, so that must be set first.
QWidget *PreviewView::makeHeader()
{
    auto *header = new QWidget(m_card);
    PreviewStyle::fill(header, PaletteColor::surfaceRaised);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    auto *close = new SymbolView(QStringLiteral("xmark.circle.fill"), 16, PaletteColor::textPrimary,
                                 0.6, header);
    close->setToolTip(QStringLiteral("Close preview (Esc)"));
    close->setAccessibleName(QStringLiteral("Close preview"));
    close->setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click on it does not take the focus away from the body.
    close->setFocusPolicy(Qt::TabFocus);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onDismiss)
            m_callbacks.onDismiss();
    });
    m_close = close;
    row->addWidget(close);

    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    if (m_item.sourceApp && m_services.workspace) {
        const QIcon icon =
            ItemImages::appIcon(m_item.sourceApp->bundleIdentifier, *m_services.workspace);
        // A missing icon adds no label at all, so the title starts at the type label without a
        // gap.
        if (!icon.isNull()) {
            auto *iconLabel = new QLabel(header);
            iconLabel->setPixmap(icon.pixmap(16, 16));
            title->addWidget(iconLabel);
        }
    }
    // The label is made without a parent. It becomes a child of the header when the title layout
    // is added to the row below, because Qt then reparents the widgets of the nested layout.
    title->addWidget(
        PreviewStyle::label(m_item.typeLabel(), 13, PaletteColor::textPrimary, QFont::Medium));
    row->addLayout(title);
    row->addStretch(1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    if (m_services.pinboardManager) {
        m_pinboards = new PinboardMenuButton(m_item, *m_services.pinboardManager, header);
        actions->addWidget(m_pinboards);
        m_announcer = new Announcer(this);
        // QMenu emits triggered() after a checkable action has changed its state, so isChecked()
        // is already the new one. Ticking a board named Work therefore gives "Pinned to Work", and
        // unticking it gives "Removed from Work". An action that cannot be checked is announced as
        // a new pinboard.
        connect(m_pinboards->menu(), &QMenu::triggered, this, [this](QAction *action) {
            const QString board = action->text();
            if (!action->isCheckable())
                m_announcer->announce(QStringLiteral("New pinboard added"));
            else if (action->isChecked())
                m_announcer->announce(QStringLiteral("Pinned to ") + board);
            else
                m_announcer->announce(QStringLiteral("Removed from ") + board);
        });
    }
    m_share = new ShareButton(m_item, m_services.imageStore, header);
    actions->addWidget(m_share);
    if (m_item.type != ClipboardItem::ClipboardType::File) {
        auto *edit = new QPushButton(QStringLiteral("Edit"), header);
        edit->setFlat(true);
        edit->setFont(PreviewStyle::font(12, QFont::Medium));
        edit->setAccessibleName(QStringLiteral("Edit"));
        edit->setCursor(Qt::PointingHandCursor);
        edit->setFocusPolicy(Qt::TabFocus);
        // The grey has an alpha of 40 out of 255, about 16 percent, so the header's colour shows
        // through. As the normal state has no border, the focus rule is what marks the button for
        // keyboard users.
        edit->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 12px; border: none;"
                                           " background: rgba(128, 128, 128, 40); }"
                                           "QPushButton:focus { border: 1px solid gray; }"));
        connect(edit, &QPushButton::clicked, this, &PreviewView::edit);
        if (!m_wholeText) {
            // Only the start of the text is shown: an edit of it would save it shorter.
            edit->setEnabled(false);
            edit->setToolTip(m_wholeText.why());
            edit->setAccessibleDescription(m_wholeText.why());
        }
        m_edit = edit;
        actions->addWidget(edit);
    }
    row->addLayout(actions);
    return header;
}

// Creates the body as a child of the card and sets m_bodyKind on the way, either here or in
// makeTextBody(). A new kind of body needs both.
QWidget *PreviewView::makeBody()
{
    using Type = ClipboardItem::ClipboardType;
    switch (m_item.type) {
    case Type::Image: {
        m_bodyKind = BodyKind::Image;
        auto *view = new CheckerboardImageView(m_card);
        // Named by what the header and the info row show ("Image, 1200 × 800"): the picture
        // takes the focus when the preview opens, so that is what is read first.
        QString name = m_item.typeLabel();
        // Without an image store the view gets no picture and its name is the type label alone.
        if (m_services.imageStore) {
            view->setImage(ItemImages::loadImage(m_item, *m_services.imageStore));
            if (const auto size = ItemImages::dimensionsText(m_item, *m_services.imageStore))
                name += QStringLiteral(", ") + *size;
        }
        view->setAccessibleName(name);
        return view;
    }
    case Type::File: {
        m_bodyKind = BodyKind::Files;
        auto *scroll = new QScrollArea(m_card);
        scroll->setFrameShape(QFrame::NoFrame);
        // The list follows the width of the scroll area instead of keeping its own size.
        scroll->setWidgetResizable(true);
        auto *list = new QWidget(scroll);
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        // An item without file URLs gives an empty list rather than an error. value_or() returns
        // the list by value, and the loop keeps that temporary alive until it ends.
        for (const QUrl &url : m_item.fileURLs.value_or(QList<QUrl>{}))
            column->addWidget(new FilePreviewRow(url, m_services.scheduler, list));
        // Takes up the spare height, so a few rows stay together at the top.
        column->addStretch(1);
        scroll->setWidget(list);
        return scroll;
    }
    case Type::Url:
        // A link that yields no previewable address is treated as text and may still end up as
        // rich text or highlighted code.
        if (const auto url = previewableUrl(m_item.content.whole().text())) {
            m_bodyKind = BodyKind::LinkPage;
            return new WebPageView(*url, m_services.scheduler, true, m_card, m_services.windows);
        }
        return makeTextBody();
    case Type::Text:
        break;
    }
    return makeTextBody();
}

// Tries the richest form first and stops at the first that works: stored rich text, then
// highlighted code, then plain text. A missing store, an absent document or text the highlighter
// declines just leads to the next step.
QWidget *PreviewView::makeTextBody()
{
    auto *view = new AttributedTextView(m_card);
    if (m_item.hasRTF && m_services.rtfStore) {
        if (const auto document = m_services.rtfStore->attributedString(m_item.id)) {
            m_bodyKind = BodyKind::RichText;
            view->setAttributedString(*document);
            return view;
        }
    }
    // Without a settings object, highlighting counts as switched on.
    if (!m_services.settings || m_services.settings->syntaxHighlighting()) {
        if (const auto code = SyntaxHighlighter::highlight(m_editableContent)) {
            m_bodyKind = BodyKind::HighlightedCode;
            // The document is destroyed when this block ends, so the view must not hold on to it
            // after setAttributedString() returns.
            std::unique_ptr<QTextDocument> document(
                code->toDocument(Palette::appearanceOf(palette())));
            QFont font = PreviewStyle::monospaceFont(12.5);
            document->setDefaultFont(font);
            QTextCursor cursor(document.get());
            cursor.select(QTextCursor::Document);
            QTextCharFormat format;
            // The default font does not reach text that names its own font, so the font is merged
            // into the characters as well. Only properties set explicitly on it are written, and
            // merging leaves the highlighter's colours in place.
            format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
            cursor.mergeCharFormat(format);
            view->setAttributedString(*document);
            return view;
        }
    }
    m_bodyKind = BodyKind::PlainText;
    view->setPlain(m_editableContent, PreviewStyle::font(13));
    return view;
}

// A file list counts as readable by keyboard too, since a QScrollArea accepts focus by default.
// m_close is set for every preview because the constructor always builds the header.
QWidget *PreviewView::firstFocus() const
{
    // The item itself when the keyboard can read it, else the first control.
    if (m_body && m_body->focusPolicy() != Qt::NoFocus)
        return m_body;
    return m_close;
}

void PreviewView::setArrowX(double x)
{
    m_arrow->setArrowX(x);
}

// Text and links pass the window's frame along with the item; an image passes the item alone. For
// files, which have no Edit button, a direct call does nothing.
void PreviewView::edit()
{
    using Type = ClipboardItem::ClipboardType;
    switch (m_item.type) {
    case Type::Text:
    case Type::Url:
        // The preview's own window, not whichever window has the focus (often the drawer).
        if (m_callbacks.onOpenEditor)
            m_callbacks.onOpenEditor(m_item, window()->frameGeometry());
        break;
    case Type::Image:
        if (m_callbacks.onOpenImageEditor)
            m_callbacks.onOpenImageEditor(m_item);
        break;
    case Type::File:
        break;
    }
}

void PreviewView::paintEvent(QPaintEvent *)
{
    // Nothing of its own: the card and the arrow draw themselves; the rest stays clear.
}

} // namespace sw
