#pragma once

#include <QList>

#include <xcb/xcb.h>

namespace sw::test {

// The 32-bit items of a window's property, of the given type (any type by default); empty when
// the window lacks it or it has another format.
QList<quint32> cardinalProperty(xcb_connection_t *c, xcb_window_t window, const char *name,
                                xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY);

} // namespace sw::test
