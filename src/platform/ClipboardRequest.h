#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <utility>

namespace sw {

// Another program's request for the content this program put on the clipboard.
struct ClipboardRequest
{
    ClipboardRequest() = default;
    ClipboardRequest(quint32 client, quint32 time, QByteArray format = {})
        : client(client)
        , time(time)
        , format(std::move(format))
    {
    }

    // The requesting program, as the window system tells programs apart (every window of one
    // connection shares it); 0 where unknown.
    quint32 client = 0;
    // The time the requestor stamped the request with (the window system's milliseconds,
    // wrapping): the time of the key that made the paste, for most toolkits. 0: none given.
    quint32 time = 0;
    // The format asked for, as the window system names it ("TARGETS" for the list of formats);
    // empty where unknown.
    QByteArray format;
};

// Whether `later` is at or after `earlier` on the window system's wrapping clock.
inline bool isAtOrAfter(quint32 later, quint32 earlier)
{
    return qint32(later - earlier) >= 0;
}

} // namespace sw
