#pragma once

#include <QImage>
#include <QSize>
#include <QUrl>

#include <functional>

namespace sw {

// Where rows find a file's own icon, the one the desktop shows for its type. Main thread only:
// load() is called there and `done` runs there on a later turn, exactly once unless the source
// is destroyed first, with a null image when the file has no icon (missing, unreadable).
class FileIconSource
{
public:
    using Completion = std::function<void(QImage)>;

    virtual ~FileIconSource() = default;

    virtual void load(const QUrl &url, QSize size, Completion done) = 0;
};

} // namespace sw
