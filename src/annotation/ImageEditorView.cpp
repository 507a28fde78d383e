/*
 * Joins one picture's widgets, marks and bitmaps. The widgets write to the shared AnnotationState,
 * whose changed signal returns through stateChanged; bitmap edits go through replaceImage, and
 * zoom, pan and crop mode reach the widgets through syncView. Rotating, flipping and cropping
 * replace the bitmap first, then move the marks, then recompute the blurs. Blur images come from
 * two delayed background jobs, whose results are kept only if the bitmap and settings they started
 * from are still current. Marks stay apart from the bitmap until saveAndClose or exportPNG
 * flattens the two.
 */
#include "annotation/ImageEditorView.h"

#include "annotation/AnnotationGeometry.h"
#include "annotation/BitmapTransforms.h"
#include "annotation/BlurFilter.h"
#include "annotation/CropOverlay.h"
#include "annotation/EditorButton.h"
#include "annotation/EditorCanvas.h"
#include "annotation/EditorColor.h"
#include "annotation/EditorFooter.h"
#include "annotation/EditorHeader.h"
#include "annotation/EditorNotifications.h"
#include "annotation/EditorStyle.h"
#include "annotation/EditorToolBar.h"
#include "annotation/ImageFlattener.h"
#include "annotation/OptionsBar.h"
#include "annotation/ZoomControl.h"
#include "core/PasteboardImageData.h"
#include "platform/Clock.h"
#include "platform/Pasteboard.h"
#include "ui/Announcer.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace sw {

// Members are initialised in the header's order, and this list depends on it: m_baseImage comes
// before m_editedImage, and m_state before the m_seen values read from it. Because those start
// equal to the state, the first stateChanged call sees no change of tool or blur setting.
ImageEditorView::ImageEditorView(const QImage &image, const QByteArray &pngData,
                                 Pasteboard &pasteboard, Scheduler &scheduler, const Clock &clock,
                                 QWidget *parent)
    : QWidget(parent)
    , m_pasteboard(pasteboard)
    , m_scheduler(scheduler)
    , m_clock(clock)
    , m_pngData(pngData)
    , m_baseImage(ImageFlattener::loadBaseImage(image, pngData))
    , m_editedImage(m_baseImage)
    , m_seenTool(m_state.selectedTool())
    , m_seenBlurStyle(m_state.blurStyle())
    , m_seenBlurRadius(m_state.blurRadius())
{
    setAccessibleName(QStringLiteral("Image Editor"));
    m_chooseSavePath = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save PNG"),
                                            QDir::home().filePath(suggested),
                                            QStringLiteral("PNG Image (*.png)"));
    };
    m_presentError = [this](const QString &error) {
        QMessageBox::warning(this, QStringLiteral("Could Not Save the Picture"), error);
    };
    // The widgets must exist before the state is connected: stateChanged and syncView use the
    // footer, canvas and text field without testing for null.
    buildLayout();
    connect(&m_state, &AnnotationState::changed, this, &ImageEditorView::stateChanged);
    connect(&EditorNotifications::instance(), &EditorNotifications::posted, this,
            &ImageEditorView::handleNotification);
    syncView();
    stateChanged();
}

ImageEditorView::~ImageEditorView()
{
    // The timer callbacks capture this, so none may still be waiting when the members they use are
    // destroyed.
    m_previewTimer.cancel();
    m_committedTimer.cancel();
    m_confirmationTimer.cancel();
}

void ImageEditorView::setSavePathChooser(std::function<QString(const QString &)> chooser)
{
    m_chooseSavePath = std::move(chooser);
}

void ImageEditorView::setErrorPresenter(std::function<void(const QString &)> presenter)
{
    m_presentError = std::move(presenter);
}

void ImageEditorView::buildLayout()
{
    EditorStyle::followGrey(this, QPalette::Window, PaletteColor::surfaceBackground);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    // Room for the outline around the bands.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    m_header = new EditorHeader(m_state, this);
    connect(m_header, &EditorHeader::closeRequested, this, &ImageEditorView::dismissed);
    connect(m_header, &EditorHeader::resetRequested, this, &ImageEditorView::resetEdits);
    layout->addWidget(m_header);

    m_canvas = new EditorCanvas(m_state, this);
    m_canvas->setImage(m_editedImage);
    connect(m_canvas, &EditorCanvas::panBy, this, &ImageEditorView::handleScrollPan);
    connect(m_canvas, &EditorCanvas::magnifyChanged, this, &ImageEditorView::handleMagnifyChanged);
    connect(m_canvas, &EditorCanvas::magnifyEnded, this, &ImageEditorView::handleMagnifyEnded);
    connect(m_canvas, &EditorCanvas::zoomBy, this,
            [this](double factor) { setZoom(m_scale * factor); });
    // The order matters: old text goes first, placeTextField then shows the field if the state has
    // a placement point, and only after that does the field take the focus.
    m_canvas->gestures().setOnTextPlacement([this](QPointF) {
        m_textField->clear();
        placeTextField();
        m_textField->setFocus();
    });
    connect(m_canvas, &EditorCanvas::markPlaced, this, [this](AnnotationTool tool) {
        m_announcer->announce(AnnotationKinds::displayName(tool) + QStringLiteral(" added"));
    });
    // The canvas alone has a stretch factor, so it takes the spare height while the bands keep
    // theirs.
    layout->addWidget(m_canvas, 1);

    // The overlay and the text field are children of the canvas and not in the layout, so they
    // float over the picture and are positioned in canvas coordinates.
    m_cropOverlay = new CropOverlay(m_canvas);
    EditorCanvas::fillCanvas(m_cropOverlay);
    // Handed over as a function rather than a fixed rectangle, because zooming and panning move
    // the picture's frame.
    m_cropOverlay->setPictureRect([this] { return m_canvas->displayedImageFrame(); });
    m_cropOverlay->hide();
    connect(m_cropOverlay, &CropOverlay::cropConfirmed, this, &ImageEditorView::applyCrop);

    m_textField = new QLineEdit(m_canvas);
    m_textField->setPlaceholderText(QStringLiteral("Type here..."));
    m_textField->setFrame(false);
    m_textField->setAccessibleName(QStringLiteral("Annotation text"));
    m_textField->setFixedWidth(200);
    m_textField->setTextMargins(4, 4, 4, 4);
    m_textField->setAutoFillBackground(true);
    m_textField->hide();
    connect(m_textField, &QLineEdit::returnPressed, this, &ImageEditorView::commitText);

    m_optionsBar = new OptionsBar(m_state, this);
    layout->addWidget(m_optionsBar);

    m_toolBar = new EditorToolBar(m_state, this);
    connect(m_toolBar, &EditorToolBar::rotateLeft, this, [this] { rotateImage(false); });
    connect(m_toolBar, &EditorToolBar::rotateRight, this, [this] { rotateImage(true); });
    connect(m_toolBar, &EditorToolBar::flipHorizontal, this, [this] { flipImage(true); });
    connect(m_toolBar, &EditorToolBar::flipVertical, this, [this] { flipImage(false); });
    connect(m_toolBar, &EditorToolBar::toggleCrop, this, &ImageEditorView::toggleCropMode);
    connect(m_toolBar->zoom(), &ZoomControl::scaleChosen, this, &ImageEditorView::setZoom);
    layout->addWidget(m_toolBar);

    m_announcer = new Announcer(this);

    m_footer = new EditorFooter(this);
    connect(m_footer, &EditorFooter::copyRequested, this, &ImageEditorView::saveAndClose);
    connect(m_footer, &EditorFooter::saveRequested, this, &ImageEditorView::exportPNG);
    layout->addWidget(m_footer);
}

void ImageEditorView::paintEvent(QPaintEvent *)
{
    // The outline: one pixel of the primary text colour at 15 % around the bands.
    QPainter painter(this);
    painter.setPen(QPen(EditorColor(PaletteColor::textPrimary, 0.15).resolved(palette()), 1));
    // A one-pixel pen draws the right and bottom edges at x + width and y + height, hence the
    // shrinking by one: in an 800 pixel wide widget the right line falls on column 799, the last
    // one.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ImageEditorView::handleNotification(const QString &name, const QObject *panel,
                                         const QVariantMap &info)
{
    // The notification object is shared between editors, so a posting meant for another panel
    // arrives here too. Until setHost has been called, every posting is ignored.
    if (!m_host || panel != m_host)
        return;
    if (name == EditorNotifications::undo) {
        m_state.undo();
    } else if (name == EditorNotifications::redo) {
        m_state.redo();
    } else if (name == EditorNotifications::save) {
        saveAndClose();
    } else if (name == EditorNotifications::deleteSelected) {
        m_state.deleteSelected();
    } else if (name == EditorNotifications::escape) {
        handleEscape();
    } else if (name == EditorNotifications::selectTool) {
        const QVariant value = info.value(EditorNotifications::toolIndexKey);
        const int type = value.typeId();
        // toLongLong turns a missing value or non-numeric text into 0, which would select the tool
        // at index 0, so only integer types get past here.
        if (type != QMetaType::Int && type != QMetaType::LongLong)
            return;
        const qlonglong index = value.toLongLong();
        // Checked while still 64 bits wide: narrowed to int first, 4294967296 would become 0 and
        // pass as a valid index.
        if (index < 0 || index > 9)
            return;
        const AnnotationTool tool = *AnnotationKinds::toolAt(int(index));
        m_state.setSelectedTool(tool);
        // From another tool the focus went to this one, which says it; elsewhere (the canvas)
        // the keyboard stays where it is and the tool is told.
        const QList<EditorButton *> tools = m_toolBar->toolButtons();
        if (index >= tools.size() || QApplication::focusWidget() != tools.at(index))
            m_announcer->announce(AnnotationKinds::displayName(tool) + QStringLiteral(" tool"));
    }
}

// Each call ends one thing, the first that applies: the selection, then text entry, then crop
// mode, and finally the editor itself. With a mark selected during a crop, the first Escape
// deselects, the second leaves the crop and the third asks to close.
void ImageEditorView::handleEscape()
{
    if (m_state.selectedAnnotationId()) {
        m_state.setSelectedAnnotationId(std::nullopt);
    } else if (m_state.isEditingText()) {
        m_textField->clear();
        m_state.setEditingText(false);
        m_state.setTextPlacementPoint(std::nullopt);
    } else if (m_isCropping) {
        leaveCropMode();
    } else {
        Q_EMIT dismissed();
    }
}

// Goes straight back to the base picture instead of undoing edit by edit. replaceImage raises the
// generation, so a blur job still running for the old bitmap cannot deliver its result. The
// closing syncView is needed because zoom, pan and preview are set here directly.
void ImageEditorView::resetEdits()
{
    m_scale = 100;
    m_magnifyAnchor = 1;
    m_pan = QPointF();
    if (m_isCropping)
        leaveCropMode();
    replaceImage(m_baseImage);
    m_state.clearAll();
    m_blurPreview = QImage();
    syncView();
}

void ImageEditorView::saveAndClose()
{
    const auto result = ImageFlattener::render(m_editedImage, m_state.annotations());
    // Without a PNG there is nothing to paste: the clipboard stays as it was and so does the
    // editor.
    if (result.image.isNull() || result.png.isEmpty())
        return;
    PasteboardContent content;
    if (const auto data = pasteboardImageData(result.png))
        content.setData(data->second, data->first);
    m_pasteboard.writeAsCopy(content);
    // The picture is announced before the request to close, so listeners receive it while the
    // editor is still open. Nothing after the two signals touches a member.
    Q_EMIT saved(result.image, result.png);
    Q_EMIT dismissed();
}

void ImageEditorView::exportPNG()
{
    // Rendering comes before the file dialog, so the file holds the picture as it was when saving
    // was requested, and a failed render never asks for a path.
    const auto result = ImageFlattener::render(m_editedImage, m_state.annotations());
    if (result.image.isNull() || result.png.isEmpty() || !m_chooseSavePath)
        return;
    const QString path =
        m_chooseSavePath(ImageFlattener::exportFileName(m_clock.now().toLocalTime()));
    if (path.isEmpty())
        return;
    // A returned text means the write failed: it is shown, the editor stays open and no
    // confirmation appears.
    if (const auto error = ImageFlattener::writePNG(path, result.png)) {
        if (m_presentError)
            m_presentError(*error);
        return;
    }
    m_exportConfirmed = true;
    m_footer->setExportConfirmed(true);
    // A second export restarts the confirmation time. With exports at 0 and 1000 ms the
    // confirmation ends at 2500 ms; without the cancel, the first timer would end it at 1500 ms.
    m_confirmationTimer.cancel();
    m_confirmationTimer = m_scheduler.after(exportConfirmationTime, this, [this] {
        m_exportConfirmed = false;
        m_footer->setExportConfirmed(false);
    });
}

void ImageEditorView::rotateImage(bool clockwise)
{
    const QImage turned = clockwise ? BitmapTransforms::rotatedClockwise(m_editedImage)
                                    : BitmapTransforms::rotatedCounterclockwise(m_editedImage);
    // A failed turn leaves both bitmap and marks as they were, so the two cannot get out of step.
    if (turned.isNull())
        return;
    // The bitmap goes first because turning the marks can run stateChanged, and the blur job
    // scheduled there captures m_editedImage, which must already be the turned one.
    replaceImage(turned);
    if (clockwise)
        m_state.rotateClockwise();
    else
        m_state.rotateCounterclockwise();
    // Needed even if stateChanged has just scheduled a blur, since the preview depends on the
    // bitmap too. Scheduling twice costs nothing: the second call cancels the first timer.
    recomputeBlurs();
}

void ImageEditorView::flipImage(bool horizontally)
{
    const QImage flipped = horizontally ? BitmapTransforms::flippedHorizontally(m_editedImage)
                                        : BitmapTransforms::flippedVertically(m_editedImage);
    if (flipped.isNull())
        return;
    // Bitmap before marks, for the same reason as in rotateImage.
    replaceImage(flipped);
    if (horizontally)
        m_state.flipHorizontal();
    else
        m_state.flipVertical();
    recomputeBlurs();
}

void ImageEditorView::toggleCropMode()
{
    if (m_isCropping) {
        leaveCropMode();
        return;
    }
    // Set before the tool changes, because the change can run stateChanged at once.
    // handleToolChange returns early for the crop tool, so the mode just entered is kept.
    m_isCropping = true;
    m_state.setSelectedTool(AnnotationTool::crop);
    syncView();
}

// Ends the mode without touching the bitmap, the marks or the selected tool. The flag is cleared
// before syncView, which reads it to hide the overlay and show the marks again.
void ImageEditorView::leaveCropMode()
{
    m_isCropping = false;
    m_cropOverlay->reset();
    syncView();
}

void ImageEditorView::applyCrop(const QRectF &rect)
{
    const double width = m_editedImage.width();
    const double height = m_editedImage.height();
    const double cw = rect.width() * width;
    const double ch = rect.height() * height;
    // A selection of one pixel or less in either direction counts as no crop: the mode ends and
    // the picture stays.
    if (cw > 1 && ch > 1) {
        // toAlignedRect rounds outwards, so partly covered pixels are kept. On a bitmap 1000 wide,
        // x 0.1005 and width 0.5 span 100.5 to 600.5, which becomes columns 100 to 600, 501 in
        // all. The intersection cuts off whatever this pushes past the edge.
        const QRect pixels = QRectF(rect.x() * width, rect.y() * height, cw, ch)
                                 .toAlignedRect()
                                 .intersected(m_editedImage.rect());
        if (!pixels.isEmpty()) {
            replaceImage(m_editedImage.copy(pixels));
            // The marks are moved by the normalised rectangle, not the rounded pixels. The lower
            // limit keeps both scale values above zero.
            m_state.applyCrop(rect, std::max(0.0001, rect.width()),
                              std::max(0.0001, rect.height()));
            leaveCropMode();
            recomputeBlurs();
            return;
        }
    }
    leaveCropMode();
}

// Ends text entry in every case, but adds a mark only if there is a placement point and some text.
// Colour, stroke width and font size are read now, so changes made while typing count.
void ImageEditorView::commitText()
{
    const auto point = m_state.textPlacementPoint();
    const QString text = m_textField->text();
    if (point && !text.isEmpty()) {
        Annotation annotation;
        annotation.tool = AnnotationTool::text;
        annotation.color = m_state.selectedColor();
        annotation.strokeWidth = m_state.strokeWidth();
        annotation.points = {*point};
        annotation.textContent = text;
        annotation.fontSize = m_state.fontSize();
        m_state.addAnnotation(annotation);
    }
    m_state.setEditingText(false);
    m_state.setTextPlacementPoint(std::nullopt);
    m_textField->clear();
}

void ImageEditorView::handleMagnifyChanged(double magnification)
{
    // The anchor is the factor the previous pinch ended with, and magnification multiplies it.
    // With an anchor of 1.5, a magnification of 1.2 gives 180 %, while 1.5 would give 225 % and is
    // held at 200 %.
    m_scale = std::clamp(magnification * m_magnifyAnchor * 100, 25.0, 200.0);
    syncView();
}

void ImageEditorView::handleMagnifyEnded()
{
    // Taken from the limited scale, so pinching beyond 200 % is not carried over into the next
    // gesture.
    m_magnifyAnchor = m_scale / 100;
}

void ImageEditorView::handleScrollPan(double dx, double dy)
{
    // Offsets add up from event to event until resetEdits sets them back to zero.
    m_pan += QPointF(dx, dy);
    syncView();
}

void ImageEditorView::setZoom(double percent)
{
    m_scale = std::clamp(percent, 25.0, 200.0);
    syncView();
}

// After construction, m_editedImage changes only here, so the generation number identifies the
// bitmap and running blur jobs can tell that theirs is outdated. The blur images are left alone;
// callers have to recompute or clear them.
void ImageEditorView::replaceImage(const QImage &image)
{
    m_editedImage = image;
    ++m_imageGeneration;
    m_canvas->setImage(m_editedImage);
    m_footer->setImageSize(m_editedImage.size());
}

// Brings the widgets in line with the zoom, pan, crop and blur members. Call it after changing any
// of these directly, as the members do not announce changes themselves.
void ImageEditorView::syncView()
{
    m_canvas->setView(m_scale / 100, m_pan);
    m_canvas->setAnnotationsShown(!m_isCropping);
    m_canvas->setBlurImages(m_blurPreview, m_committedBlur);
    m_cropOverlay->setVisible(m_isCropping);
    if (m_isCropping)
        m_cropOverlay->raise();
    m_toolBar->setCropping(m_isCropping);
    m_toolBar->zoom()->setScale(m_scale);
    m_footer->setImageSize(m_editedImage.size());
    placeTextField();
}

void ImageEditorView::placeTextField()
{
    const auto point = m_state.textPlacementPoint();
    const bool shown = m_state.isEditingText() && point.has_value();
    if (shown) {
        // Placed on the picture as shown, so the field starts where the user clicked.
        const QRectF frame = m_canvas->displayedImageFrame();
        const QPointF anchor = AnnotationGeometry::viewPoint(*point, frame);
        QFont font = m_textField->font();
        // Qt accepts only pixel sizes above zero, hence the lower limit of 1.
        font.setPixelSize(std::max(1, qRound(m_state.fontSize())));
        m_textField->setFont(font);
        QPalette pal = m_textField->palette();
        pal.setColor(QPalette::Text, m_state.selectedColor());
        pal.setColor(QPalette::Base, QColor(0, 0, 0, 102));
        m_textField->setPalette(pal);
        // Asked for after the font is set, because the height depends on it.
        const int height = m_textField->sizeHint().height();
        // The field's vertical centre lies 12 pixels below the anchor: with the anchor at y 300
        // and a height of 30, the top edge is at 300 + 12 - 15 = 297.
        m_textField->setGeometry(qRound(anchor.x()), qRound(anchor.y() + 12 - height / 2.0), 200,
                                 height);
        m_textField->raise();
    }
    // isVisibleTo ignores whether the window itself is on screen, so the comparison also holds
    // before the first show, and setVisible runs only on a real change.
    if (m_textField->isVisibleTo(m_canvas) != shown)
        m_textField->setVisible(shown);
}

AnnotationList ImageEditorView::blurAnnotations() const
{
    AnnotationList blurs;
    for (const Annotation &annotation : m_state.annotations()) {
        if (annotation.tool == AnnotationTool::blur)
            blurs.append(annotation);
    }
    return blurs;
}

// The signal does not say what changed, so each part is compared with the value seen last. That
// value is stored before its handler runs, so a nested call does not handle the same change twice.
void ImageEditorView::stateChanged()
{
    if (m_state.selectedTool() != m_seenTool) {
        m_seenTool = m_state.selectedTool();
        handleToolChange(m_seenTool);
    }
    if (m_state.blurStyle() != m_seenBlurStyle || m_state.blurRadius() != m_seenBlurRadius) {
        m_seenBlurStyle = m_state.blurStyle();
        m_seenBlurRadius = m_state.blurRadius();
        // With another tool selected no preview is made; handleToolChange schedules one when the
        // blur tool is chosen.
        if (m_state.selectedTool() == AnnotationTool::blur)
            schedulePreviewBlur();
    }
    AnnotationList blurs = blurAnnotations();
    // Only blur marks are compared, so adding an arrow, for example, starts no blur job.
    if (blurs != m_seenBlurs) {
        m_seenBlurs = std::move(blurs);
        scheduleCommittedBlur();
    }
    m_footer->setAnnotationCount(m_state.annotations().size());
    placeTextField();
}

// Any tool other than crop ends crop mode.
void ImageEditorView::handleToolChange(AnnotationTool tool)
{
    if (tool == AnnotationTool::crop)
        return;
    if (tool == AnnotationTool::blur)
        schedulePreviewBlur();
    if (m_isCropping)
        leaveCropMode();
}

void ImageEditorView::recomputeBlurs()
{
    if (m_state.selectedTool() == AnnotationTool::blur)
        schedulePreviewBlur();
    scheduleCommittedBlur();
}

void ImageEditorView::schedulePreviewBlur()
{
    // Each call restarts the delay, so a slider drag leads to one job: changes at 0, 50 and 100 ms
    // start a single blur at 220 ms.
    m_previewTimer.cancel();
    const QImage image = m_editedImage;
    const quint64 generation = m_imageGeneration;
    const BlurStyle style = m_state.blurStyle();
    const double radius = m_state.blurRadius();
    m_previewTimer = m_scheduler.after(previewBlurDelay, this, [=, this] {
        // The background function captures copies and not this, so it never reads members from
        // another thread. The QImage copy keeps the old pixels alive even if the bitmap is
        // replaced meanwhile.
        m_scheduler.background(
            [image, style, radius] { return BlurFilter::redactedImage(image, style, radius); },
            this,
            [=, this](QImage result) {
                // Bitmap, style or radius may have changed while the job ran. Such a result is
                // dropped, since the change has scheduled a new job where one is needed.
                if (generation != m_imageGeneration || style != m_state.blurStyle() ||
                    radius != m_state.blurRadius())
                    return;
                m_blurPreview = std::move(result);
                m_canvas->setBlurImages(m_blurPreview, m_committedBlur);
            });
    });
}

void ImageEditorView::scheduleCommittedBlur()
{
    m_committedTimer.cancel();
    const AnnotationList blurs = blurAnnotations();
    // With no blur marks left the image is cleared at once, without delay. A job still running
    // cannot bring it back, because its list no longer equals the empty one.
    if (blurs.isEmpty()) {
        m_committedBlur = QImage();
        m_canvas->setBlurImages(m_blurPreview, m_committedBlur);
        return;
    }
    const QImage image = m_editedImage;
    const quint64 generation = m_imageGeneration;
    m_committedTimer = m_scheduler.after(committedBlurDelay, this, [=, this] {
        m_scheduler.background(
            [image, blurs] { return BlurFilter::compositeBlurRegions(image, blurs); }, this,
            [=, this](QImage result) {
                if (generation != m_imageGeneration || blurs != blurAnnotations())
                    return;
                m_committedBlur = std::move(result);
                m_canvas->setBlurImages(m_blurPreview, m_committedBlur);
            });
    });
}

} // namespace sw
