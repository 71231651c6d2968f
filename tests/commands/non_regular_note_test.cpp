// Something that is not a regular file at today's note path: every command answers at once with
// its error, and once it is gone the next capture is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <thread>

#include "commands/command_harness.hpp"

namespace fennick::testing {
namespace {

#ifdef _WIN32
// On Windows the suite is this single test, which only skips, so the test name still shows up in
// every build.
TEST(NonRegularNote, EveryCommandAnswersWithItsErrorAndTheNextCaptureIsWritten) {
    FENNICK_SKIP_ON_WINDOWS("FIFOs and Unix sockets in place of a note are POSIX only");
}
#else

using ::testing::HasSubstr;

// One kind of non-regular file: the name becomes the instance's suffix, and make puts the file at
// the note path it is given.
struct OddNote {
    const char* name;
    std::function<void(const std::filesystem::path& note)> make;
};
// googletest calls this PrintTo to show a case by its name instead of by its raw bytes.
void PrintTo(const OddNote& c, std::ostream* os) { *os << c.name; }

// A fatal assertion here ends only this helper, not the test that calls it.
void make_fifo(const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }

const OddNote odd_notes[] = {
    {"fifo", make_fifo},
    {"link_to_fifo",
     [](const std::filesystem::path& p) {
         // The FIFO sits beside the note with a ".fifo" suffix, which is the second path that
         // call_in_time opens to release a stuck call.
         make_fifo(p.string() + ".fifo");
         std::filesystem::create_symlink(p.string() + ".fifo", p);
     }},
    {"link_to_endless_device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    {"socket",
     [](const std::filesystem::path& p) {
         // Binding a Unix socket creates a socket file at the path, and closing the descriptor
         // leaves that file where the note should be.
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         // sun_path is a fixed array, so the path and its terminating NUL must fit in it, hence
         // strictly less than.
         ASSERT_LT(p.string().size(), sizeof addr.sun_path);
         std::strcpy(addr.sun_path, p.c_str());
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         ::close(s);
     }},
};

// The fixture runs Home's setup first and gets one OddNote per instance.
class NonRegularNote : public Home, public ::testing::WithParamInterface<OddNote> {
protected:
    void SetUp() override {
        Home::SetUp();
        write_default_settings();
        // The notes directory has to exist before make can create the odd file at today's note
        // path.
        std::filesystem::create_directories(notes());
    }

    // The call on a thread of its own; when it is still waiting after 5 s, both ends of a FIFO at
    // the note path are opened once, so that the blocked call (and the test) can end.
    Answered call_in_time(const std::string& command, const std::string& args) {
        // The promise is held by a shared_ptr, and command and args are captured by value, because
        // the thread is detached and may outlive this frame.
        auto done = std::make_shared<std::promise<Answered>>();
        auto future = done->get_future();
        std::thread([done, command, args] { done->set_value(call(command, args)); }).detach();
        if (future.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return future.get();
        ADD_FAILURE() << command << " still waiting after 5 s";
        // Both paths are opened read-only and then write-only, each without blocking, so this step
        // never waits itself; on paths that are not FIFOs, these opens either fail or are closed
        // at once.
        for (const std::filesystem::path& p : {today_note(), std::filesystem::path(today_note().string() + ".fifo")}) {
            for (int flags : {O_RDONLY | O_NONBLOCK, O_WRONLY | O_NONBLOCK}) {
                const int fd = ::open(p.c_str(), flags);
                if (fd >= 0) ::close(fd);
            }
        }
        // After that attempt the wait has no limit, so a call that still hangs hangs the test.
        future.wait();
        return future.get();
    }
};

TEST_P(NonRegularNote, EveryCommandAnswersWithItsErrorAndTheNextCaptureIsWritten) {
    GetParam().make(today_note());
    const std::string path = today_note().string();

    // Reading must end in an error that names the path, instead of waiting on a FIFO or reading
    // /dev/zero forever.
    auto inbox = call_in_time("get_today_inbox", "{}");
    ASSERT_TRUE(inbox.answered);
    EXPECT_FALSE(inbox.answer.ok);
    EXPECT_EQ(inbox.answer.json, js("failed to read today note " + path + ": not a regular file"));

    const std::string capture = R"({"request":{"content":"after the odd file","tags":[],"source_type":"text"}})";
    auto refused = call_in_time("save_text_record", capture);
    ASSERT_TRUE(refused.answered);
    EXPECT_FALSE(refused.answer.ok);
    EXPECT_EQ(refused.answer.json, js("failed to open note file for append " + path + ": not a regular file"));

    // For the link cases only the link goes, and the FIFO behind link_to_fifo stays; the same
    // capture then has to be written.
    std::filesystem::remove(today_note());
    auto saved = call_in_time("save_text_record", capture);
    ASSERT_TRUE(saved.answered);
    ASSERT_TRUE(saved.answer.ok) << saved.answer.json;
    EXPECT_THAT(read_file(today_note()), HasSubstr("after the odd file"));
    auto shown = call_in_time("get_today_inbox", "{}");
    ASSERT_TRUE(shown.answer.ok) << shown.answer.json;
    EXPECT_THAT(shown.answer.json, HasSubstr("after the odd file"));
}

// Instances are named after each case, for example
// Kinds/NonRegularNote.EveryCommandAnswersWithItsErrorAndTheNextCaptureIsWritten/fifo.
INSTANTIATE_TEST_SUITE_P(Kinds, NonRegularNote, ::testing::ValuesIn(odd_notes),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace fennick::testing
