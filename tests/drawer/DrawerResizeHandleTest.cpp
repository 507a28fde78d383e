#include "drawer/panel/DrawerResizeHandle.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace sw {
namespace {

void send(DrawerResizeHandle &handle, QEvent::Type type, QPointF global,
          Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, handle.mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, {});
    QCoreApplication::sendEvent(&handle, &event);
}

// The top edge follows the pointer only once the press has become a drag: a click that wobbles
// by a few points leaves the height alone.
TEST(DrawerResizeHandleTest, ReportsThePointerOnlyAfterTenPoints)
{
    DrawerResizeHandle handle;
    handle.resize(400, DrawerResizeHandle::Thickness);
    QSignalSpy dragged(&handle, &DrawerResizeHandle::dragged);

    send(handle, QEvent::MouseButtonPress, {100, 500});
    send(handle, QEvent::MouseMove, {106, 494}); // 8.5 points away
    EXPECT_EQ(dragged.count(), 0);
    send(handle, QEvent::MouseMove, {100, 490});
    send(handle, QEvent::MouseMove, {100, 497}); // back inside the first 10: still a drag
    ASSERT_EQ(dragged.count(), 2);
    EXPECT_EQ(dragged.at(0).at(0).toInt(), 490);
    EXPECT_EQ(dragged.at(1).at(0).toInt(), 497);

    send(handle, QEvent::MouseButtonRelease, {100, 497});
    send(handle, QEvent::MouseMove, {100, 300}); // no button: nothing
    send(handle, QEvent::MouseButtonPress, {100, 300}, Qt::RightButton);
    send(handle, QEvent::MouseMove, {100, 200});
    EXPECT_EQ(dragged.count(), 2);

    // Each press starts afresh.
    send(handle, QEvent::MouseButtonPress, {100, 300});
    send(handle, QEvent::MouseMove, {100, 295});
    EXPECT_EQ(dragged.count(), 2);
}

} // namespace
} // namespace sw
