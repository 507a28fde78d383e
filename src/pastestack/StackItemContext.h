#pragma once

namespace sw {

class FileIconSource;
class ImageStore;
class Scheduler;
class StackFilePreviews;
class VideoFrameGrabber;

// What rows and tiles need to draw an item's picture.
struct StackItemContext
{
    Scheduler &scheduler;
    // Null: images show their placeholder and no format.
    const ImageStore *images = nullptr;
    // Null: video files keep their grey square unless the drawer cached a frame.
    VideoFrameGrabber *videoFrames = nullptr;
    // Null: the view uses the desktop's icon theme.
    FileIconSource *fileIcons = nullptr;
    // Shared by the rows of one view (the view sets it). Null: files show their type symbol.
    StackFilePreviews *previews = nullptr;
};

} // namespace sw
