#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QtEndian>

// Writes a small Motion-JPEG AVI, so the tests make their videos themselves instead of keeping
// binary files. Every frame is a key frame; frames must share one size.
namespace sw::test {

namespace avi {

inline void u32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

inline void u16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

inline QByteArray chunk(const char *id, const QByteArray &data)
{
    QByteArray out(id, 4);
    u32(out, quint32(data.size()));
    out.append(data);
    if (data.size() % 2)
        out.append('\0');
    return out;
}

inline QByteArray list(const char *type, const QByteArray &data)
{
    return chunk("LIST", QByteArray(type, 4) + data);
}

} // namespace avi

inline bool writeMjpegAvi(const QString &path, const QList<QImage> &frames, int framesPerSecond)
{
    using namespace avi;
    if (frames.isEmpty())
        return false;
    const quint32 width = quint32(frames.first().width());
    const quint32 height = quint32(frames.first().height());

    QList<QByteArray> jpegs;
    quint32 largest = 0;
    for (const QImage &frame : frames) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!frame.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 90))
            return false;
        largest = std::max(largest, quint32(jpeg.size()));
        jpegs.append(jpeg);
    }

    QByteArray avih;
    u32(avih, quint32(1'000'000 / framesPerSecond));
    u32(avih, largest * quint32(framesPerSecond));
    u32(avih, 0);
    u32(avih, 0x10); // has an index
    u32(avih, quint32(frames.size()));
    u32(avih, 0);
    u32(avih, 1);
    u32(avih, largest);
    u32(avih, width);
    u32(avih, height);
    for (int i = 0; i < 4; ++i)
        u32(avih, 0);

    QByteArray strh("vidsMJPG", 8);
    u32(strh, 0);
    u16(strh, 0);
    u16(strh, 0);
    u32(strh, 0);
    u32(strh, 1);
    u32(strh, quint32(framesPerSecond));
    u32(strh, 0);
    u32(strh, quint32(frames.size()));
    u32(strh, largest);
    u32(strh, 0xFFFFFFFF);
    u32(strh, 0);
    u16(strh, 0);
    u16(strh, 0);
    u16(strh, quint16(width));
    u16(strh, quint16(height));

    QByteArray strf;
    u32(strf, 40);
    u32(strf, width);
    u32(strf, height);
    u16(strf, 1);
    u16(strf, 24);
    strf.append("MJPG", 4);
    u32(strf, width * height * 3);
    for (int i = 0; i < 4; ++i)
        u32(strf, 0);

    QByteArray movi;
    QByteArray index;
    for (const QByteArray &jpeg : jpegs) {
        index.append("00dc", 4);
        u32(index, 0x10); // key frame
        u32(index, quint32(4 + movi.size()));
        u32(index, quint32(jpeg.size()));
        movi.append(chunk("00dc", jpeg));
    }

    const QByteArray header =
        list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    const QByteArray body =
        QByteArray("AVI ", 4) + header + list("movi", movi) + chunk("idx1", index);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(chunk("RIFF", body)) > 0;
}

} // namespace sw::test
