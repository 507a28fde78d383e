/*
 * Puts the editor view in a frameless window and turns key presses into editor commands while that
 * window is active. A filter on the application sees the presses before the widgets do; the key
 * rules decide, and the commands go out over the notification channel with this panel as sender,
 * except close, which is carried out here. The view's dismissal and the close key both emit
 * cancelled and end in closeEditor.
 */
#include "annotation/ImageEditorPanel.h"

#include "annotation/EditorKeyRules.h"
#include "annotation/EditorNotifications.h"
#include "annotation/ImageEditorView.h"
#include "ui/AccessibleFactory.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSizeGrip>
#include <QTextEdit>

namespace sw {

ImageEditorPanel::ImageEditorPanel(const QImage &image, const QByteArray &pngData,
                                   const QRect &contentRect, const ImageEditorServices &services,
                                   QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_view(new ImageEditorView(image, pngData, services.pasteboard, services.scheduler,
                                 services.clock, this))
    , m_keyboardLayout(services.keyboardLayout)
{
    setWindowTitle(QStringLiteral("Image Editor"));
    setAccessibleName(QStringLiteral("Image Editor"));
    giveAccessibleRole(this, QAccessible::Window);
    setMinimumSize(800, 600);
    setGeometry(contentRect);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 0, 0);
    auto *grip = new QSizeGrip(this);
    grip->setAccessibleName(QStringLiteral("Resize"));
    // The grip shares the view's grid cell and was made later, so it lies on top in the corner. A
    // frameless window has no border to resize it by.
    layout->addWidget(grip, 0, 0, Qt::AlignBottom | Qt::AlignRight);

    m_view->setHost(this);
    connect(m_view, &ImageEditorView::saved, this, &ImageEditorPanel::saved);
    connect(m_view, &ImageEditorView::dismissed, this, [this] {
        Q_EMIT cancelled();
        closeEditor();
    });
    qApp->installEventFilter(this);
    m_monitoring = true;
}

// Covers a panel destroyed without closeEditor; otherwise the flag makes this call do nothing.
ImageEditorPanel::~ImageEditorPanel()
{
    removeKeyMonitor();
}

void ImageEditorPanel::removeKeyMonitor()
{
    if (!m_monitoring)
        return;
    qApp->removeEventFilter(this);
    m_monitoring = false;
}

void ImageEditorPanel::closeEditor()
{
    if (m_closed)
        return;
    // Set before the signal, so a slot that calls closeEditor again returns at once and
    // editorClosed is sent once.
    m_closed = true;
    removeKeyMonitor();
    // close() still runs after the slots, so a slot must not delete the panel on the spot.
    Q_EMIT editorClosed(this);
    close();
}

bool ImageEditorPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Each open panel has its own filter; this test leaves the key to the active one.
    if (event->type() != QEvent::KeyPress || QApplication::activeWindow() != this)
        return QWidget::eventFilter(watched, event);
    // A key that no widget takes is offered to each parent in turn; decide it once.
    if (watched != QApplication::focusWidget() && watched != this && QApplication::focusWidget())
        return QWidget::eventFilter(watched, event);
    // Reached for the focused widget, the panel itself, or any receiver while nothing has the
    // focus. True keeps the key from that receiver.
    return handleKeyPress(static_cast<QKeyEvent *>(event));
}

bool ImageEditorPanel::handleKeyPress(QKeyEvent *event)
{
    QWidget *focus = QApplication::focusWidget();
    // The cast of a null focus widget gives null, so no focus counts as not typing.
    const bool inTextField = qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus);
    const auto decision =
        EditorKeyRules::decide(EditorKeyRules::fromEvent(*event, m_keyboardLayout), inTextField);
    if (!decision)
        return false;
    EditorNotifications &notifications = EditorNotifications::instance();
    switch (decision->command) {
    case EditorCommand::escape:
        notifications.post(EditorNotifications::escape, this);
        break;
    case EditorCommand::undo:
        notifications.post(EditorNotifications::undo, this);
        break;
    case EditorCommand::redo:
        notifications.post(EditorNotifications::redo, this);
        break;
    case EditorCommand::deleteSelected:
        notifications.post(EditorNotifications::deleteSelected, this);
        break;
    case EditorCommand::save:
        notifications.post(EditorNotifications::save, this);
        break;
    case EditorCommand::selectTool:
        // The only command with data: key "3" sends toolIndex 2.
        notifications.post(EditorNotifications::selectTool, this,
                           {{EditorNotifications::toolIndexKey, decision->toolIndex}});
        break;
    case EditorCommand::close:
        Q_EMIT cancelled();
        closeEditor();
        break;
    }
    // A decided key is consumed whether or not an editor acts on the notification.
    return true;
}

} // namespace sw
