#pragma once

#include "annotation/ImageEditorPanel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

namespace sw {

// The open image editors, any number at once, each independent. The program counts as a
// regular application (in the taskbar) while at least one is open and returns to an accessory
// one when the last closes. Main thread only.
class ImageEditorWindows : public QObject
{
    Q_OBJECT
public:
    explicit ImageEditorWindows(const ImageEditorServices &services, QObject *parent = nullptr);
    ~ImageEditorWindows() override;

    // Opens an editor on the picture in this frame (at least 800 × 600), in front and active.
    ImageEditorPanel *open(const QImage &image, const QByteArray &pngData, const QRect &frame);
    // An editor closed: it is forgotten and deleted on a later turn.
    void didClose(ImageEditorPanel *panel);

    QList<ImageEditorPanel *> windows() const;
    // The frame moved down and right past every open editor's identical frame, back to the work
    // area's corner where it would leave it.
    static QRect cascadedFrame(QRect frame, const QList<QRect> &openFrames, const QRect &workArea);
    bool isAnyVisible() const;
    bool isRegularActivation() const { return m_regular; }

Q_SIGNALS:
    void activationPolicyChanged(bool regular);

private:
    void setRegular(bool regular);

    ImageEditorServices m_services;
    QList<QPointer<ImageEditorPanel>> m_windows;
    bool m_regular = false;
};

} // namespace sw
