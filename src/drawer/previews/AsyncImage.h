#pragma once

#include "platform/Scheduler.h"

#include <QImage>
#include <QPointer>

#include <functional>

namespace sw {

// Makes a picture on a worker thread and hands it to the receiver on the main thread. A result
// whose receiver was deleted meanwhile is dropped; the receiver itself checks that the result is
// still for what it shows. `make` must be safe off the main thread.
template <typename Receiver>
void loadImageAsync(Scheduler &scheduler, Receiver *receiver, std::function<QImage()> make,
                    std::function<void(Receiver *, QImage)> deliver)
{
    QPointer<Receiver> guard(receiver);
    Scheduler *main = &scheduler;
    scheduler.background([main, guard, make = std::move(make), deliver = std::move(deliver)] {
        QImage image = make();
        main->post([guard, image = std::move(image), deliver] {
            if (guard)
                deliver(guard.data(), image);
        });
    });
}

} // namespace sw
