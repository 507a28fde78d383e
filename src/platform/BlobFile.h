#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace sw {

// The one road for reading files that hold stored content (item images, rich text, link
// pictures) or that the user copied: regular files only, never more than a cap. A pipe, device
// or folder found in such a place is refused without being opened for a blocking read, and a
// huge file without being read. Safe from any thread; callers that may run long (whole images)
// belong on a worker where their caller allows it.
namespace BlobFile {

// The largest file the program ever stores: a copied image file is taken up to this size.
inline constexpr qint64 MaxBytes = 256 * 1024 * 1024;

enum class Status {
    Ok,
    Missing,        // no such file, or no permission to look at it
    NotRegularFile, // a folder, pipe, socket or device
    TooLarge,       // more than the cap; nothing was read
    ReadError,      // opened, but the read failed
};

struct ReadResult
{
    Status status = Status::ReadError;
    QByteArray bytes; // the whole file when Ok
    qint64 size = -1; // the size seen on disk, when the file could be looked at
    QString error;    // the system's words for Missing and ReadError

    bool ok() const { return status == Status::Ok; }
    // "not a regular file", "larger than 268435456 bytes", the system's message...
    QString reason(qint64 maxBytes = MaxBytes) const;
};

ReadResult read(const QString &path, qint64 maxBytes = MaxBytes);
// The whole file, or nothing whatever went wrong.
std::optional<QByteArray> readAll(const QString &path, qint64 maxBytes = MaxBytes);
// Up to count bytes from the start; nothing for a missing, empty or irregular file.
std::optional<QByteArray> readPrefix(const QString &path, qint64 count);
// An open regular file, for readers that take only a part of it (an image's header); null when
// the file is missing or not a regular file.
std::unique_ptr<QFile> openRegular(const QString &path);

} // namespace BlobFile
} // namespace sw
