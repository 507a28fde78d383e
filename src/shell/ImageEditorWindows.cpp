#include "shell/ImageEditorWindows.h"

namespace sw {

ImageEditorWindows::ImageEditorWindows(const ImageEditorServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
}

ImageEditorWindows::~ImageEditorWindows()
{
    for (const QPointer<ImageEditorPanel> &panel : std::as_const(m_windows)) {
        if (panel) {
            panel->disconnect(this);
            delete panel.data();
        }
    }
}

ImageEditorPanel *ImageEditorWindows::open(const QImage &image, const QByteArray &pngData,
                                           const QRect &frame)
{
    auto *panel = new ImageEditorPanel(image, pngData, frame, m_services);
    connect(panel, &ImageEditorPanel::editorClosed, this, &ImageEditorWindows::didClose);
    m_windows.append(panel);
    setRegular(true);
    panel->show();
    panel->raise();
    panel->activateWindow();
    return panel;
}

void ImageEditorWindows::didClose(ImageEditorPanel *panel)
{
    m_windows.removeIf(
        [panel](const QPointer<ImageEditorPanel> &open) { return !open || open.data() == panel; });
    if (panel)
        panel->deleteLater();
    if (m_windows.isEmpty())
        setRegular(false);
}

QList<ImageEditorPanel *> ImageEditorWindows::windows() const
{
    QList<ImageEditorPanel *> open;
    for (const QPointer<ImageEditorPanel> &panel : m_windows) {
        if (panel)
            open.append(panel.data());
    }
    return open;
}

bool ImageEditorWindows::isAnyVisible() const
{
    for (const QPointer<ImageEditorPanel> &panel : m_windows) {
        if (panel && panel->isVisible())
            return true;
    }
    return false;
}

void ImageEditorWindows::setRegular(bool regular)
{
    if (m_regular == regular)
        return;
    m_regular = regular;
    Q_EMIT activationPolicyChanged(regular);
}

} // namespace sw
