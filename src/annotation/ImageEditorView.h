#pragma once

#include "annotation/AnnotationState.h"
#include "platform/Scheduler.h"

#include <QImage>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace sw {

class Clock;
class CropOverlay;
class Announcer;
class EditorCanvas;
class EditorFooter;
class EditorHeader;
class EditorToolBar;
class OptionsBar;
class Pasteboard;

// The image editor's content for one picture: header, canvas, options bar, tool bar and footer
// over its own AnnotationState and the edited bitmap. It carries the commands (undo, redo,
// Escape stepping back, Reset, crop, quarter turns, flips, zoom and pan, text entry), keeps the
// blur previews current off the main thread (debounced; late results dropped by the bitmap's
// generation and the settings they were made for), and saves: Copy writes the flattened PNG to
// the clipboard and closes, "Save PNG" writes a file and stays. It acts on the key-command
// notifications of its own host panel only. Main thread only.
class ImageEditorView : public QWidget
{
    Q_OBJECT
public:
    static constexpr Scheduler::Duration previewBlurDelay{120};
    static constexpr Scheduler::Duration committedBlurDelay{150};
    static constexpr Scheduler::Duration exportConfirmationTime{1500};

    ImageEditorView(const QImage &image, const QByteArray &pngData, Pasteboard &pasteboard,
                    Scheduler &scheduler, const Clock &clock, QWidget *parent = nullptr);
    ~ImageEditorView() override;

    // The panel whose key commands this editor follows.
    void setHost(const QObject *host) { m_host = host; }
    // Asks where to save (given the suggested file name); empty cancels. A file dialog by default.
    void setSavePathChooser(std::function<QString(const QString &)> chooser);
    // Shows a failed write's error. An alert by default.
    void setErrorPresenter(std::function<void(const QString &)> presenter);

    AnnotationState &annotationState() { return m_state; }
    const QImage &editedImage() const { return m_editedImage; }
    const QImage &blurPreview() const { return m_blurPreview; }
    const QImage &committedBlur() const { return m_committedBlur; }
    double scale() const { return m_scale; }
    QPointF panOffset() const { return m_pan; }
    bool isCropping() const { return m_isCropping; }
    bool isExportConfirmed() const { return m_exportConfirmed; }
    EditorCanvas *canvas() const { return m_canvas; }
    CropOverlay *cropOverlay() const { return m_cropOverlay; }
    QLineEdit *textField() const { return m_textField; }
    EditorHeader *header() const { return m_header; }
    OptionsBar *optionsBar() const { return m_optionsBar; }
    EditorToolBar *toolBar() const { return m_toolBar; }
    EditorFooter *footer() const { return m_footer; }
    // Tells a screen reader of a tool chosen by its digit and of a mark placed from the keyboard.
    Announcer *announcer() const { return m_announcer; }

    void handleNotification(const QString &name, const QObject *panel, const QVariantMap &info);
    void handleEscape();
    void resetEdits();
    void saveAndClose();
    void exportPNG();
    void rotateImage(bool clockwise);
    void flipImage(bool horizontally);
    void toggleCropMode();
    // rect: normalised to the bitmap, y from the top.
    void applyCrop(const QRectF &rect);
    void commitText();
    void handleMagnifyChanged(double magnification);
    void handleMagnifyEnded();
    void handleScrollPan(double dx, double dy);
    void setZoom(double percent);

Q_SIGNALS:
    void saved(const QImage &image, const QByteArray &png);
    // The editor asks to close (close button, Escape with nothing to end, after a save).
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildLayout();
    void stateChanged();
    void handleToolChange(AnnotationTool tool);
    void leaveCropMode();
    void replaceImage(const QImage &image);
    void recomputeBlurs();
    void schedulePreviewBlur();
    void scheduleCommittedBlur();
    void syncView();
    void placeTextField();
    AnnotationList blurAnnotations() const;

    AnnotationState m_state;
    Pasteboard &m_pasteboard;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    const QObject *m_host = nullptr;
    QByteArray m_pngData;
    QImage m_baseImage;
    QImage m_editedImage;
    quint64 m_imageGeneration = 0;
    double m_scale = 100;
    double m_magnifyAnchor = 1;
    QPointF m_pan;
    bool m_isCropping = false;
    bool m_exportConfirmed = false;
    QImage m_blurPreview;
    QImage m_committedBlur;
    TaskHandle m_previewTimer;
    TaskHandle m_committedTimer;
    TaskHandle m_confirmationTimer;
    // What the last state change was compared against.
    AnnotationTool m_seenTool;
    BlurStyle m_seenBlurStyle;
    double m_seenBlurRadius;
    AnnotationList m_seenBlurs;
    std::function<QString(const QString &)> m_chooseSavePath;
    std::function<void(const QString &)> m_presentError;

    EditorHeader *m_header = nullptr;
    EditorCanvas *m_canvas = nullptr;
    CropOverlay *m_cropOverlay = nullptr;
    QLineEdit *m_textField = nullptr;
    OptionsBar *m_optionsBar = nullptr;
    EditorToolBar *m_toolBar = nullptr;
    EditorFooter *m_footer = nullptr;
    Announcer *m_announcer = nullptr;
};

} // namespace sw
