// GL call checking: on in every test run, and a GL error stops the program with the call's
// text and the error's name.
#include "gfx_test_util.h"
#include "platform/gfx/gl_check.h"

#include <cstdlib>

using namespace gfx;
using namespace gfxtest;

// CTest gives every test the switch (and the show folder beside it): a run of the suite
// without checking would let GL errors pass unseen.
TEST(GlChecks, AreOnUnderTheTestRunner) {
    if (std::getenv("VORN_SHOW_DIR") == nullptr) GTEST_SKIP() << "not started by CTest";
    EXPECT_TRUE(glChecksOn);
}

TEST(GlChecksDeathTest, AGlErrorStopsWithTheCallAndTheErrorName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        void (*provoke)();
        const char* report;  // regular expression of the line on standard error
    };
    const Case cases[] = {
        {"a wrapped call that fails",
         [] { GL_CHECK(glBindBuffer(GLenum(0xDEAD), 0)); },
         "glBindBuffer\\(GLenum\\(0xDEAD\\), 0\\) failed with GL_INVALID_ENUM"},
        {"a wrapped call whose value is used",
         [] { (void)GL_CHECK_VALUE(glCheckFramebufferStatus(GLenum(0xDEAD))); },
         "glCheckFramebufferStatus\\(GLenum\\(0xDEAD\\)\\) failed with GL_INVALID_ENUM"},
        // An error left behind by a call outside the device is caught at the device's next
        // checked call, which names itself.
        {"a device operation after a stray error",
         [] {
             glBindBuffer(GLenum(0xDEAD), 0);
             SharedDevice()->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
         },
         "gl.*\\) failed with GL_INVALID_ENUM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                GraphicsDevice* d = SharedDevice();
                if (d == nullptr) std::exit(0);  // no device: the death expectation fails
                ResetState(d);
                SetGlChecks(true);
                c.provoke();
                std::exit(0);  // not stopped: the death expectation fails
            },
            c.report);
    }
}

TEST(GlChecks, WithCheckingOffAnErrorWaitsInGl) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    ResetState(d);
    const bool before = glChecksOn;
    SetGlChecks(false);
    GL_CHECK(glBindBuffer(GLenum(0xDEAD), 0));
    SetGlChecks(before);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
