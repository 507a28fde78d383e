#pragma once

#include <QImage>
#include <QSize>
#include <QUrl>

#include <chrono>
#include <functional>

namespace sw {

// Takes one frame out of a video file. Main thread only: grab() is called there and the
// completion runs there, always on a later turn, never inside grab().
class VideoFrameGrabber
{
public:
    // The frame, or a null image when the file cannot give one (missing, not a regular file,
    // no video, undecodable, too slow).
    using Completion = std::function<void(QImage)>;

    virtual ~VideoFrameGrabber() = default;

    // Grabs the frame shown at `position` (the first frame when the video is shorter), scaled
    // down to fit `maximumSize` with its aspect ratio kept; a smaller frame keeps its size.
    // `done` runs exactly once, unless the grabber is destroyed first.
    virtual void grab(const QUrl &url, std::chrono::milliseconds position, QSize maximumSize,
                      Completion done) = 0;
};

} // namespace sw
