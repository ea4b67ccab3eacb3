/*
 * Checks that a message box which cannot be shown writes its caption and text to standard error
 * and returns without waiting. One test forces this with an environment variable, the other by
 * removing the display settings in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/message_box.h"

namespace {

TEST(MessageBoxTest, TextGoesToStandardErrorAndTheCallReturnsAtOnceWithoutAUser)
{
    const bool wasSet = std::getenv("VORN_HEADLESS") != nullptr;
    ::setenv("VORN_HEADLESS", "1", 1);
    EXPECT_FALSE(MessageBoxCanBeShown());
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "first line\nsecond line", "Fatal Error", MessageBoxIcon::Error), MessageBoxOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal Error: first line\nsecond line\n");
    testing::internal::CaptureStderr();
    MessageBox(nullptr, nullptr, nullptr, MessageBoxIcon::None);
    // Null caption and null text both print as empty, leaving just the separator and the newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ": \n");
    if (!wasSet) ::unsetenv("VORN_HEADLESS");
}

// Without the setting the box still stays away when there is no display to show it on.
TEST(MessageBoxDeathTest, NoDisplayNoBox)
{
    // This style runs the test binary afresh for the child, so the variables removed there stay
    // set in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("VORN_HEADLESS");
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("SDL_VIDEODRIVER");
            bool shown = MessageBoxCanBeShown();
            MessageBox(nullptr, "text", "Caption", MessageBoxIcon::Error);
            std::exit(shown ? 1 : 0);
        },
        testing::ExitedWithCode(0), "Caption: text");
}

}  // namespace
