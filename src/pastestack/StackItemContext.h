#pragma once

namespace sw {

class ImageStore;
class Scheduler;

// What rows and tiles need to draw an item's picture.
struct StackItemContext
{
    Scheduler &scheduler;
    // Null: images show their placeholder and no format.
    const ImageStore *images = nullptr;
};

} // namespace sw
