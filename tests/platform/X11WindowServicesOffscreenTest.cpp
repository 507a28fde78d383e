/*
 * Checks that the window services refuse or do nothing when there is no X connection.
 */
#include "platform/x11/X11WindowServices.h"

#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(X11WindowServices, WithoutAnXConnectionNothingIsAskedOrOwned)
{
    X11WindowServices services;
    QWidget widget;
    // Before the widget is shown, windowHandle() may still be null.
    widget.show();
    services.setOnAllDesktops(widget.windowHandle());
    EXPECT_FALSE(services.grabKeyboard(widget.windowHandle()));
    services.releaseKeyboard(widget.windowHandle());
    EXPECT_FALSE(services.isOwnWindow(quint32(widget.winId())));
    EXPECT_FALSE(services.canCaptureScreen());
}

} // namespace
} // namespace sw
