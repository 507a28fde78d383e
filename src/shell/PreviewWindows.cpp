/*
 * Places one item preview beside the drawer, opens text and image editors, and writes finished
 * text edits to the history and then the clipboard. The drawer is looked up again through
 * m_services.drawer for each operation, since there may be none, and its navigation state is told
 * whether a preview is showing. The preview's callbacks lead back here: opening an editor hides
 * the drawer, and m_focusAfterDrawer remembers that editor until drawerDidClose raises it. Windows
 * are held through QPointer, so one that deletes itself on closing leaves a null behind, which the
 * methods check for.
 */
#include "shell/PreviewWindows.h"

#include "core/ClipboardManager.h"
#include "core/ItemImages.h"
#include "core/RTFStore.h"
#include "core/RichText.h"
#include "drawer/panel/ContentPanel.h"
#include "platform/Clock.h"
#include "preview/PreviewEditingState.h"
#include "preview/PreviewPanel.h"
#include "preview/RichTextEditorPanel.h"
#include "preview/RichTextEditorView.h"
#include "ui/NavigationState.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace sw {

namespace {

QSize previewSize(ClipboardItem::ClipboardType type)
{
    switch (type) {
    case ClipboardItem::ClipboardType::Image:
        return {600, 500};
    case ClipboardItem::ClipboardType::Url:
        return {800, 650};
    case ClipboardItem::ClipboardType::Text:
    case ClipboardItem::ClipboardType::File:
        break;
    }
    return {500, 412};
}

// Falls back to the primary screen when there is no panel or the panel has no screen; the result
// is empty only when no screen exists at all, and callers then skip clamping or use a default
// area.
std::optional<QRect> workAreaOf(const ContentPanel *panel)
{
    QScreen *screen = panel ? panel->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

// The resting frame wins over the current geometry, so the preview's place does not depend on
// where the panel happens to be at this moment.
QRect drawerFrameOf(const ContentPanel &panel)
{
    return panel.restingFrame().isValid() ? panel.restingFrame() : panel.geometry();
}

// Returns a copy, so the result stays usable when the history changes afterwards; empty when no
// item has the id.
std::optional<ClipboardItem> historyItem(const ClipboardManager &manager, const QUuid &id)
{
    // A preview opens from a card the drawer shows.
    for (const ClipboardItem &item : manager.historySoFar()) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

} // namespace

PreviewWindows::PreviewWindows(PreviewWindowServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

PreviewWindows::~PreviewWindows()
{
    delete m_preview.data();
    // The list is emptied before the loop: a closed signal sent during a deletion would run
    // removeIf on m_editors, which must not be the list being walked.
    for (const QPointer<RichTextEditorPanel> &editor : std::exchange(m_editors, {}))
        delete editor.data();
}

QRect PreviewWindows::previewFrame(ClipboardItem::ClipboardType type, double targetX,
                                   std::optional<QRect> drawerFrame, std::optional<QRect> workArea)
{
    if (!drawerFrame)
        return QRect(100, 100, 500, 400);
    const QSize size = previewSize(type);
    double x = targetX - size.width() / 2.0;
    if (workArea) {
        // QRect::right() is left + width - 1, hence the + 1. With a work area from 0 to 1920 and
        // an image at targetX 1800, x starts at 1500 and is pulled back to 1920 - 600 - 16 = 1304.
        x = std::min(x, double(workArea->right() + 1 - size.width() - 16));
        // Checked after the right edge, so in an area too narrow for both margins the left one is
        // kept and the preview runs over on the right.
        if (x < workArea->left() + 16)
            x = workArea->left() + 16;
    }
    // The preview's bottom edge lies 80 points below the drawer's top edge.
    const int bottom = drawerFrame->top() + 80;
    // With the drawer's top at 700 the bottom is 780 and an image preview starts at 280. With the
    // drawer's top at 300 the bottom is 380 and top would be -120; a work area starting at 0
    // raises it to 16, leaving a height of 364. The limit of bottom - 1 below keeps the height at
    // 1 or more.
    int top = bottom - size.height();
    // On a short screen the preview gets shorter rather than losing its top off the screen.
    if (workArea)
        top = std::min(std::max(top, workArea->top() + 16), bottom - 1);
    return QRect(qRound(x), top, size.width(), bottom - top);
}

QRect PreviewWindows::previewFrame(const ClipboardItem &item, double targetX) const
{
    ContentPanel *drawer = m_services.drawer ? m_services.drawer() : nullptr;
    if (!drawer)
        return previewFrame(item.type, targetX, std::nullopt, std::nullopt);
    return previewFrame(item.type, targetX, drawerFrameOf(*drawer), workAreaOf(drawer));
}

bool PreviewWindows::isPreviewVisible() const
{
    return m_preview && m_preview->isVisible();
}

bool PreviewWindows::isPreviewEditing() const
{
    return m_preview && m_preview->editingState().isEditing();
}

void PreviewWindows::cancelPreviewEditing()
{
    // The flag is set only during an edit, so no cancel request is left over for a later one. The
    // preview itself stays open.
    if (m_preview && m_preview->editingState().isEditing())
        m_preview->editingState().setShouldCancelEditing(true);
}

void PreviewWindows::showPreview(const ClipboardItem &item, int, double targetX)
{
    ContentPanel *drawer = m_services.drawer ? m_services.drawer() : nullptr;
    const QRect frame = previewFrame(item, targetX);
    if (isPreviewVisible()) {
        m_preview->retarget(item, frame, targetX);
    } else {
        // Clears away a preview that exists but is hidden. It also sets the drawer's preview flag
        // to false, which is why the flag is set to true only at the end of this method.
        closePreview();
        auto *panel = new PreviewPanel(item, m_services.preview, targetX);
        // The callbacks belong to the panel, whose deletion is deferred, so they hold this object
        // weakly and do nothing once it is gone.
        QPointer<PreviewWindows> self(this);
        PreviewCallbacks callbacks;
        callbacks.onDismiss = [self] {
            if (!self)
                return;
            self->closePreview();
            if (ContentPanel *d = self->m_services.drawer ? self->m_services.drawer() : nullptr)
                d->activateWindow();
        };
        callbacks.onOpenEditor = [self](const ClipboardItem &i, const QRect &r) {
            if (self)
                self->openEditor(i, r);
        };
        callbacks.onOpenImageEditor = [self](const ClipboardItem &i) {
            if (self)
                self->openImageEditor(i);
        };
        callbacks.onCloseAll = [self] {
            if (self && self->m_services.hideDrawer)
                self->m_services.hideDrawer();
        };
        panel->setCallbacks(std::move(callbacks));
        m_preview = panel;
        panel->setGeometry(frame);
        panel->setContent(item);
        // A window manager keeps a transient window above the one it belongs to, also when the
        // drawer is raised again later (typing a search, a menu closing).
        if (drawer && drawer->windowHandle()) {
            // Asking for winId() makes Qt create the native window; before that windowHandle() is
            // null and there is nothing to set the transient parent on.
            panel->winId();
            panel->windowHandle()->setTransientParent(drawer->windowHandle());
        }
        panel->show();
        // The drawer's Space opened it: the keyboard (and a screen reader) moves into it. The
        // drawer's keys still work there, Escape and Space close it and give the keyboard back.
        panel->takeKeyboard();
    }
    if (drawer)
        drawer->navigationState().setPreviewVisible(true);
}

void PreviewWindows::closePreview()
{
    if (ContentPanel *drawer = m_services.drawer ? m_services.drawer() : nullptr)
        drawer->navigationState().setPreviewVisible(false);
    if (!m_preview)
        return;
    PreviewPanel *panel = m_preview;
    // Cleared before hiding, so a nested call made while the panel hides finds no preview and
    // returns. Deletion waits for the event loop because this often runs inside one of the panel's
    // own callbacks, such as onDismiss.
    m_preview = nullptr;
    panel->hide();
    panel->deleteLater();
}

void PreviewWindows::editSelectedItem()
{
    ContentPanel *drawer = m_services.drawer ? m_services.drawer() : nullptr;
    if (!drawer)
        return;
    const auto selected = drawer->navigationState().selectedItemId();
    if (!selected)
        return;
    const auto item = historyItem(m_services.preview.clipboardManager, *selected);
    // Images and files have no text editor, so they are left alone, as is a selection that is no
    // longer in the history.
    if (!item || (item->type != ClipboardItem::ClipboardType::Text &&
                  item->type != ClipboardItem::ClipboardType::Url))
        return;
    // Space is still down: its repeats must not type into the new editor.
    openEditor(*item, drawer->editorFrame())->swallowHeldKey(Qt::Key_Space);
}

RichTextEditorPanel *PreviewWindows::openEditor(const ClipboardItem &item, const QRect &frame)
{
    closePreview();
    if (m_services.hideDrawer)
        m_services.hideDrawer();
    auto *panel = new RichTextEditorPanel(item, m_services.preview.rtfStore, frame,
                                          m_services.keyboardLayout);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<PreviewWindows> self(this);
    // The item is captured by value, since a save can come long after the caller's reference has
    // ended. It keeps the id and source app as they were when the editor opened.
    panel->onSave = [self, item](const QTextDocument &document) {
        if (self)
            self->saveEditedText(item, document);
    };
    // Besides the closed editor this drops entries that have already become null, so the list does
    // not grow with dead pointers.
    connect(panel, &RichTextEditorPanel::closed, this, [this](RichTextEditorPanel *closed) {
        m_editors.removeIf([closed](const auto &p) { return !p || p == closed; });
    });
    m_editors.append(panel);
    m_focusAfterDrawer = panel;
    panel->show();
    panel->raise();
    panel->activateWindow();
    m_services.preview.scheduler.post(panel, [panel] { panel->view()->textView()->setFocus(); });
    return panel;
}

void PreviewWindows::saveEditedText(const ClipboardItem &item, const QTextDocument &document)
{
    ClipboardManager &manager = m_services.preview.clipboardManager;
    const RichTextDefaults defaults = RichTextDefaults::fromApplication();
    // Stays empty for text without rich formatting, so such an edit is saved as plain text only.
    std::optional<QByteArray> rtf;
    if (hasRichFormatting(document, defaults))
        rtf = makeRTFData(document, defaults);
    Scheduler &scheduler = m_services.preview.scheduler;
    // The copy is the manager's to make: it is dropped with the manager, not with these windows.
    if (historyItem(manager, item.id)) {
        manager.updateEditedText(item, document.toPlainText(), rtf);
        // The item is looked up again when the delay ends, so the clipboard gets the history's
        // current version; if it was deleted in those 50 ms, nothing is copied.
        scheduler.after(PasteboardCopyDelay, &manager, [&manager, id = item.id] {
            // The edit was just saved whole; should its text not read back, the clipboard keeps
            // what it holds (the store logs it) rather than a shorter text.
            if (const auto current = historyItem(manager, id))
                static_cast<void>(manager.copyToPasteboard(*current, true));
        });
        return;
    }
    // The item left the history while it was being edited: the edit comes back as a new item.
    ClipboardItem fresh;
    fresh.content = document.toPlainText();
    fresh.timestamp = m_services.clock.now();
    fresh.type = ClipboardItem::ClipboardType::Text;
    fresh.sourceApp = item.sourceApp;
    fresh.hasRTF = rtf.has_value();
    // The formatted text is stored under the new id before the item enters the history, so whoever
    // reacts to the new entry can already find it.
    if (rtf && m_services.preview.rtfStore)
        m_services.preview.rtfStore->save(*rtf, fresh.id);
    manager.addToHistory(fresh);
    // Unlike the branch above, this copies even if the new item cannot be found in the history:
    // the captured item stands in, so the user's edit still reaches the clipboard.
    scheduler.after(PasteboardCopyDelay, &manager, [&manager, fresh] {
        static_cast<void>(
            manager.copyToPasteboard(historyItem(manager, fresh.id).value_or(fresh), true));
    });
}

QList<QWidget *> PreviewWindows::richTextEditorWindows() const
{
    QList<QWidget *> out;
    for (const QPointer<RichTextEditorPanel> &editor : m_editors) {
        if (editor)
            out.append(editor.data());
    }
    return out;
}

} // namespace sw

namespace sw {

void PreviewWindows::drawerDidClose()
{
    // Taking the pointer out means an editor is raised once only; later closings of the drawer
    // leave the focus alone. An editor closed in the meantime is null or invisible and is skipped.
    if (QWidget *editor = std::exchange(m_focusAfterDrawer, nullptr)) {
        if (editor->isVisible()) {
            editor->raise();
            editor->activateWindow();
        }
    }
}

QRect PreviewWindows::imageEditorFrame(std::optional<QRect> workArea)
{
    const QRect area = workArea.value_or(QRect(0, 0, 1200, 800));
    // A 1920 × 1040 area gives 1536 × 832, cut to 1000 × 750; a 1000 × 700 area gives 800 × 560.
    // Without a work area the default yields 960 × 640.
    const int width = std::min(qRound(area.width() * 0.8), 1000);
    const int height = std::min(qRound(area.height() * 0.8), 750);
    QRect frame(0, 0, width, height);
    frame.moveCenter(area.center());
    return frame;
}

void PreviewWindows::openImageEditor(const ClipboardItem &item)
{
    if (!m_services.preview.imageStore)
        return;
    // Loaded before anything is closed, so when the picture is missing or unreadable the preview
    // and the drawer stay as they are.
    const QImage image = ItemImages::loadImage(item, *m_services.preview.imageStore);
    if (image.isNull())
        return;
    ContentPanel *drawer = m_services.drawer ? m_services.drawer() : nullptr;
    if (m_services.openImageEditor) {
        // Set before the drawer is hidden, so drawerDidClose finds the new editor however soon it
        // is called.
        m_focusAfterDrawer =
            m_services.openImageEditor(image, item.imageData, imageEditorFrame(workAreaOf(drawer)));
    }
    if (m_services.hideDrawer)
        m_services.hideDrawer();
}

} // namespace sw
