// When the web engine refuses to start as root.
#include "platform/linux/web_engine_sandbox.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace fennick::platform {
namespace {

TEST(WebEngineSandbox, RootNeedsTheSandboxSwitchedOff) {
    const struct {
        bool root, disable_variable_set;
        std::string_view flags;
        bool refuses;
    } cases[] = {
        {false, false, "", false},
        {true, false, "", true},
        {true, true, "", false},  // set to anything, "0" and empty included
        {true, false, "--no-sandbox", false},
        {true, false, "  --lang=de\t--no-sandbox --disable-gpu", false},
        {true, false, "--no-sandboxing", true},
        {true, false, "--disable-no-sandbox", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(web_engine_sandbox_refuses(c.root, c.disable_variable_set, c.flags), c.refuses)
            << c.root << " / " << c.disable_variable_set << " / " << c.flags;
}

}  // namespace
}  // namespace fennick::platform
