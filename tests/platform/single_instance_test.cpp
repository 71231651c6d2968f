// One instance per session on the system's real objects (the session bus on Linux, a named mutex
// and a message-only window on Windows): later starts (other processes, tests/platform/later_start.cpp)
// hand over to the holder, whose loop carries them out, wait for a holder that does not answer yet,
// take the id from one that ends, and give up on one that never answers.
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "later_start_process.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fennick::platform {
namespace {

using std::chrono::milliseconds;

// Each test claims an id of its own.
std::string test_id(const char* name) { return "org.fennick.Test.P" + std::to_string(this_process_id()) + "." + name; }

// A later start with the program's wait, run while this thread serves the holder's requests.
std::optional<int> later_start(const std::string& id) {
    LaterStartProcess start(id, INSTANCE_WAIT_LIMIT);
    return start.finish();
}

Result<InstanceOutcome> claim_here(const std::string& id, int& activations) {
    prepare_holder_process();
    return claim_single_instance(id, [&activations] { ++activations; });
}

TEST(SingleInstance, LaterStartHandsOverToTheHolder) {
    const std::string id = test_id("hand-over");
    int activations = 0;
    auto claim = claim_here(id, activations);
    ASSERT_TRUE(claim.ok()) << claim.error().full();
    EXPECT_EQ(claim->claim, InstanceClaim::first);
    EXPECT_EQ(later_start(id), std::optional<int>(0));
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(later_start(id), std::optional<int>(0));
    EXPECT_EQ(activations, 2);
}

TEST(SingleInstance, AStartWithoutAHolderHoldsTheIdItself) {
    EXPECT_EQ(later_start(test_id("alone")), std::optional<int>(1));
}

TEST(SingleInstance, LaterStartsAtOnceAllHandOver) {
    const std::string id = test_id("at-once");
    int activations = 0;
    auto claim = claim_here(id, activations);
    ASSERT_TRUE(claim.ok()) << claim.error().full();
    ASSERT_EQ(claim->claim, InstanceClaim::first) << claim->unknown_because;
    // All are started before the holder serves any.
    std::vector<std::unique_ptr<LaterStartProcess>> starts;
    for (int i = 0; i < 4; ++i) starts.push_back(std::make_unique<LaterStartProcess>(id, INSTANCE_WAIT_LIMIT));
    for (auto& start : starts) EXPECT_EQ(start->finish(), std::optional<int>(0)) << start->error_output();
    EXPECT_EQ(activations, 4);
}

TEST(SingleInstance, ALaterStartGivesUpOnAHolderThatDoesNotAnswer) {
    const std::string id = test_id("silent");
    int activations = 0;
    auto claim = claim_here(id, activations);
    ASSERT_TRUE(claim.ok()) << claim.error().full();
    LaterStartProcess start(id, milliseconds(500));
    EXPECT_EQ(start.finish(/*serve=*/false), std::optional<int>(2));
    EXPECT_NE(start.error_output().find("the running instance " + id + " did not answer within 500 ms"),
              std::string::npos)
        << start.error_output();
#ifdef _WIN32
    EXPECT_EQ(start.error_output().rfind("SendMessageTimeoutW: ", 0), 0u) << start.error_output();
#endif
    // The holder was there all along: once it serves, a start hands over to it.
    EXPECT_EQ(later_start(id), std::optional<int>(0));
    EXPECT_GE(activations, 1);
}

TEST(SingleInstance, AHolderThatEndsWhileALaterStartWaitsLeavesTheIdToIt) {
    const std::string id = test_id("holder-ends");
    LaterStartProcess holder(id, INSTANCE_WAIT_LIMIT, /*hold=*/true);
    ASSERT_TRUE(holder.wait_for_output("holding")) << holder.error_output();
    LaterStartProcess start(id, INSTANCE_WAIT_LIMIT);
    EXPECT_EQ(holder.finish(false), std::optional<int>(4)) << "the holder ends when asked, without answering";
    EXPECT_EQ(start.finish(false), std::optional<int>(1)) << start.error_output();
}

#ifdef _WIN32
// The system counts a thread that has read no messages for 5 s as hung. A holder still starting
// under load reads none that long; a later start waits for it all the same.
TEST(SingleInstance, LaterStartWaitsForAHolderThatReadsNoMessagesYet) {
    const std::string id = test_id("starting");
    int activations = 0;
    auto claim = claim_here(id, activations);
    ASSERT_TRUE(claim.ok()) << claim.error().full();
    Sleep(6000);  // the rest of the holder's start-up, past the system's mark
    LaterStartProcess start(id, INSTANCE_WAIT_LIMIT);
    // Still reading nothing until the request waits in the queue, or the start has given up.
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) && start.running()) Sleep(10);
    EXPECT_EQ(start.finish(), std::optional<int>(0)) << start.error_output();
    EXPECT_EQ(activations, 1);
}
#else
TEST(SingleInstanceNoBus, AStartRunsOnItsOwnWhereNobodyCanBeAsked) {
    int activations = 0;
    auto claim = claim_here(test_id("no-bus"), activations);
    ASSERT_TRUE(claim.ok()) << claim.error().full();
    EXPECT_EQ(claim->claim, InstanceClaim::unknown);
    EXPECT_EQ(claim->unknown_because.rfind("no session bus: ", 0), 0u) << claim->unknown_because;
}
#endif

}  // namespace
}  // namespace fennick::platform
