/*
 * Checks that without an X connection the workspace reports no frontmost and no running
 * applications.
 */
#include "platform/x11/X11Workspace.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(X11Workspace, WithoutAnXConnectionNothingRuns)
{
    X11Workspace workspace;
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
    EXPECT_TRUE(workspace.runningApplications().isEmpty());
}

} // namespace
} // namespace sw
