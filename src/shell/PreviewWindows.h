#pragma once

#include "core/ClipboardItem.h"
#include "platform/Scheduler.h"
#include "preview/PreviewPanel.h"
#include "preview/PreviewServices.h"
#include "preview/RichTextEditorPanel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QImage;
class QTextDocument;

namespace sw {

class Clock;
class ContentPanel;
class KeyboardLayout;

struct PreviewWindowServices
{
    PreviewServices preview;
    const Clock &clock;
    const KeyboardLayout *keyboardLayout = nullptr;
    // The drawer's current panel, or null.
    std::function<ContentPanel *()> drawer = {};
    // Hides the drawer without pasting (which closes the preview too).
    std::function<void()> hideDrawer = {};
    // Opens the image editor with the picture, its stored bytes and the editor's frame; returns
    // its window, or null.
    std::function<QWidget *(const QImage &, const std::optional<QByteArray> &, const QRect &)>
        openImageEditor = {};
};

// The shell's side of the item preview and the rich-text editors: where the preview goes beside
// a drawer card, showing, moving and closing it, opening editors and writing their edits back to
// the history and the clipboard. Main thread only.
class PreviewWindows : public QObject
{
    Q_OBJECT
public:
    static constexpr Scheduler::Duration PasteboardCopyDelay{50};
    static constexpr QSize EditorSize{500, 400};

    explicit PreviewWindows(PreviewWindowServices services, QObject *parent = nullptr);
    ~PreviewWindows() override;

    // The preview's frame for an item type: 600 × 500 for images, 800 × 650 for links, 500 × 412
    // otherwise, centred on targetX and kept 16 points inside the work area, its bottom edge 80
    // points below the drawer's top edge. Without a drawer (100, 100, 500, 400).
    static QRect previewFrame(ClipboardItem::ClipboardType type, double targetX,
                              std::optional<QRect> drawerFrame, std::optional<QRect> workArea);
    QRect previewFrame(const ClipboardItem &item, double targetX) const;

    // Shows the item's preview beside its card (targetX in screen coordinates), or moves the
    // visible one there.
    void showPreview(const ClipboardItem &item, int index, double targetX);
    void closePreview();
    PreviewPanel *previewWindow() const { return m_preview; }
    bool isPreviewVisible() const;
    bool isPreviewEditing() const;
    void cancelPreviewEditing();

    // The end of holding Space: the editor for the selected text or link card.
    void editSelectedItem();
    // Closes the preview and the drawer and opens an editor for the item in the frame.
    RichTextEditorPanel *openEditor(const ClipboardItem &item, const QRect &frame);
    // An editor's save: the edit goes into the history (or back as a new text item when the
    // item has gone meanwhile) and onto the clipboard 0.05 s later.
    void saveEditedText(const ClipboardItem &item, const QTextDocument &document);
    QList<QWidget *> richTextEditorWindows() const;
    // The preview's Edit on an image item: the image editor, 80 % of the work area (at most
    // 1000 × 750) in its middle, then the drawer hides. Nothing when the image cannot be loaded.
    void openImageEditor(const ClipboardItem &item);
    static QRect imageEditorFrame(std::optional<QRect> workArea);
    // The drawer finished closing and gave the focus back to the window the user came from: an
    // editor (rich-text or image) opened meanwhile takes it again.
    void drawerDidClose();

private:
    PreviewWindowServices m_services;
    QPointer<PreviewPanel> m_preview;
    QList<QPointer<RichTextEditorPanel>> m_editors;
    QPointer<QWidget> m_focusAfterDrawer;
};

} // namespace sw
