#pragma once

namespace sw {

class Clock;
class ImageStore;
class LinkImageStore;
class RTFStore;
class Scheduler;
class VideoFrameGrabber;
class Workspace;

// What a card reads besides its item: the stores of pictures and rich text, the workspace for
// application icons, the clock for the age, the scheduler that runs thumbnail decoding and the
// grabber of video frames.
// Every pointer may be null; the part that needs it then shows its placeholder. The objects
// must outlive the cards.
struct CardStores
{
    const ImageStore *images = nullptr;
    const RTFStore *richText = nullptr;
    const LinkImageStore *linkImages = nullptr;
    const Workspace *workspace = nullptr;
    const Clock *clock = nullptr;
    Scheduler *scheduler = nullptr;
    VideoFrameGrabber *videoFrames = nullptr;
};

} // namespace sw
