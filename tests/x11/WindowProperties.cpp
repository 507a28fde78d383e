/*
 * Asks the X server for a window property, waits for the reply and copies its items into a list.
 */
#include "x11/WindowProperties.h"

#include "platform/x11/Xcb.h"

namespace sw::test {

QList<quint32> cardinalProperty(xcb_connection_t *c, xcb_window_t window, const char *name,
                                xcb_atom_t type)
{
    // The 64 counts 32-bit units, so items past the 64th are left out.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, internAtom(c, name), type, 0, 64), nullptr));
    QList<quint32> values;
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        // The length is in bytes: 16 give 4 items; a type mismatch gives 0.
        for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
            values.append(data[i]);
    }
    return values;
}

} // namespace sw::test
