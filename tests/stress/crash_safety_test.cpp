// A writer killed with SIGKILL at random moments, 200 times: every file it was writing must hold
// its old or its new content, and what a killed save leaves behind must go with the next save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "crash_contents.hpp"
#include "fakes/fake_known_folders.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_json.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"

// Passed to posix_spawn so the writer inherits this process's environment.
extern char** environ;

namespace fennick {
namespace {

namespace fs = std::filesystem;
// Number of rounds; each spawns a writer and expects to kill it.
constexpr int KILLS = 200;

// Starts the writer with its standard output on a pipe; returns its pid and the pipe's read end.
std::pair<pid_t, int> start_writer(const fs::path& root, int first_version) {
    // out[0] is the read end kept here, out[1] the write end handed to the child.
    int out[2];
    if (::pipe(out) != 0) return {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe, so its ready byte arrives on out[0].
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child drops its copy of the read end.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string root_arg = root.string(), version_arg = std::to_string(first_version);
    char* argv[] = {const_cast<char*>(STRESS_CRASH_WRITER), const_cast<char*>(root_arg.c_str()),
                    const_cast<char*>(version_arg.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, STRESS_CRASH_WRITER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // A failed spawn gives pid -1, which the caller's ASSERT_GT catches.
    if (rc != 0) {
        ::close(out[0]);
        return {-1, -1};
    }
    return {pid, out[0]};
}

// Errors are swallowed: a folder that cannot be listed gives an empty set.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
}

TEST(CrashSafety, KilledSavesLeaveOldOrNewContentAndNoTemporaryForGood) {
    testing::TempDir root;
    // The settings path comes from the fake roaming folder, so settings.json lands under the
    // test's root/config.
    fake::known_folders() = fake::KnownFolders{};
    fake::known_folders().roaming = root.path / "config";
    const auto settings_file = settings_path();
    ASSERT_TRUE(settings_file.ok());

    // The only two texts settings.json may hold after any kill.
    const std::string settings_text[2] = {write_settings_pretty(stress::settings_version(0)),
                                          write_settings_pretty(stress::settings_version(1))};
    // Every file starts at version 0, so a round killed before its first save still finds a whole
    // old version.
    ASSERT_TRUE(save_settings_file(*settings_file, stress::settings_version(0)));
    fs::create_directories(root.path / "notes");
    std::set<std::string> expected_notes;
    for (int n = 0; n < stress::NOTES; ++n) {
        ASSERT_TRUE(rewrite_note(stress::note_file(root.path, n), stress::note_version(n, 0)));
        expected_notes.insert(stress::note_file(root.path, n).filename().string());
    }
    const std::set<std::string> expected_config{"settings.json"};

    // A fixed seed makes the kill delays repeat from run to run.
    std::mt19937 rng(20260102);
    // 0 to 80 ms after the ready byte.
    std::uniform_int_distribution<int> delay_us(0, 80000);  // spread over a few turns of the loop
    int kills = 0, torn = 0, most_strays = 0, writer_exits = 0;
    std::set<std::string> strays_seen;
    for (int round = 0; round < KILLS; ++round) {
        // The writer takes the round number's low bit and flips it before its first save, so round
        // 0 starts by writing version 1 and round 1 by writing version 0.
        auto [pid, out] = start_writer(root.path, round);
        ASSERT_GT(pid, 0) << "cannot start " << STRESS_CRASH_WRITER;
        char ready = 0;
        // Blocks until the ready byte or end of file.
        const bool started = ::read(out, &ready, 1) == 1;
        ::close(out);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Any other end means the writer exited on its own, which happens only on an error, since
        // its loop never ends otherwise.
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            ++kills;
        else
            ++writer_exits;
        // Checked after waitpid, so a failed round still leaves no unreaped child.
        ASSERT_TRUE(started) << "the writer ended before writing, status " << status;

        const std::string settings = testing::read_file(*settings_file);
        // Anything but one of the two exact texts, such as half of version 1, counts as torn.
        if (settings != settings_text[0] && settings != settings_text[1]) {
            ++torn;
            ADD_FAILURE() << "round " << round << ": settings.json torn (" << settings.size() << " bytes)";
        }
        EXPECT_TRUE(parse_settings_json(settings).ok()) << "round " << round;
        for (int n = 0; n < stress::NOTES; ++n) {
            const std::string note = testing::read_file(stress::note_file(root.path, n));
            if (note != stress::note_version(n, 0) && note != stress::note_version(n, 1)) {
                ++torn;
                ADD_FAILURE() << "round " << round << ": note " << n << " torn (" << note.size() << " bytes)";
            }
        }
        // Any name other than the three notes and settings.json is a leftover of a killed save;
        // only the largest count seen in one round is kept.
        int strays = 0;
        for (const auto& name : names_in(root.path / "notes"))
            if (!expected_notes.count(name)) ++strays, strays_seen.insert("notes/" + name);
        for (const auto& name : names_in(settings_file->parent_path()))
            if (!expected_config.count(name)) ++strays, strays_seen.insert("config/" + name);
        most_strays = std::max(most_strays, strays);
    }

    // The next save of each file, by a writer that is not killed, cleans up after the killed ones.
    ASSERT_TRUE(save_settings_file(*settings_file, stress::settings_version(0)));
    for (int n = 0; n < stress::NOTES; ++n)
        ASSERT_TRUE(rewrite_note(stress::note_file(root.path, n), stress::note_version(n, 0)));
    std::vector<std::string> left;
    for (const auto& name : names_in(root.path / "notes"))
        if (!expected_notes.count(name)) left.push_back("notes/" + name);
    for (const auto& name : names_in(settings_file->parent_path()))
        if (!expected_config.count(name)) left.push_back("config/" + name);

    std::printf(
        "[ stress ] %d kills (%d writer exits), %d torn files, %zu distinct temporary files seen "
        "(at most %d at once), %zu left after the next saves\n",
        kills, writer_exits, torn, strays_seen.size(), most_strays, left.size());
    EXPECT_EQ(torn, 0);
    // Every round must end in SIGKILL; a writer that exited on its own was not killed mid-write.
    EXPECT_EQ(kills, KILLS);
    EXPECT_TRUE(left.empty()) << "temporary files left for good, e.g. " << (left.empty() ? "" : left.front()) << " ("
                              << left.size() << " in all)";
}

}  // namespace
}  // namespace fennick
