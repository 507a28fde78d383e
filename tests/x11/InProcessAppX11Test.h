#pragma once

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtScheduler.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"
#include "shell/AppDelegate.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace sw::test {

// The program in this process as a returning user, on the test's X session: the real X11
// clipboard and workspace, real time, a data folder of its own.
class InProcessAppX11Test : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The clipboard in the target as another program reads it (xclip), within the wait; empty
    // when nothing came. We may own the clipboard and Qt serves it on this thread, so the event
    // loop runs meanwhile.
    static QByteArray readClipboard(const QString &target, int waitMs);

    QTemporaryDir dir;
    QtScheduler scheduler;
    SystemClock clock;
    X11Pasteboard pasteboard;
    X11Workspace workspace;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> app;
};

} // namespace sw::test
