// The note lock between two running programs: this executable starts itself a second time in a
// child role (its own main below) that appends to a note or holds the note's lock, and the two
// processes meet on the lock file as two instances of the program would.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "common/utf8_path.hpp"
#include "note_records.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::record_at;
using testing::TempDir;

const std::string DATE = "2025-03-01";
const std::string CHILD_FLAG = "--note-lock-child";
constexpr auto PATIENCE = 30s;  // for a loaded machine; the tests wait that long only when failing

std::string record_line(const std::string& content) { return "- 09:05 " + content + "\n"; }

// The child role: "append" appends one record "child" to the note of DATE in the save folder;
// "hold" takes the note's lock and keeps it until the process is killed. Both create the ready
// file first.
int child_main(const std::vector<std::string>& args) {
    if (args.size() != 3) return 64;
    const std::string& role = args[0];
    const std::string& save = args[1];
    testing::write_file(utf8_path(args[2]), "ready");
    if (role == "append") return append_record(save, DATE, record_at("09:05", "child")).ok() ? 0 : 1;
    if (role == "hold") {
        NoteWriteLock lock(note_path(save, DATE));
        testing::write_file(utf8_path(args[2] + ".locked"), "locked");
        for (;;) std::this_thread::sleep_for(1s);
    }
    return 64;
}

// A running copy of this executable in the child role; killed when the test lets go of it.
class Child {
public:
    explicit Child(const std::vector<std::string>& args) {
#ifdef _WIN32
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) + L"\" " + utf8_path(CHILD_FLAG).native();
        for (const auto& a : args) command += L" \"" + utf8_path(a).native() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
        }
#else
        std::vector<std::string> all = {"/proc/self/exe", CHILD_FLAG};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
#endif
    }
    ~Child() {
        kill();
        (void)wait_for(PATIENCE);
#ifdef _WIN32
        if (process_) CloseHandle(process_);
#endif
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const {
#ifdef _WIN32
        return process_ != nullptr;
#else
        return pid_ > 0;
#endif
    }

    // The exit code, or nothing while it still runs after `time`.
    std::optional<int> wait_for(std::chrono::milliseconds time) {
        if (exit_code_ || !started()) return exit_code_;
#ifdef _WIN32
        if (WaitForSingleObject(process_, static_cast<DWORD>(time.count())) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        exit_code_ = static_cast<int>(code);
#else
        const auto deadline = std::chrono::steady_clock::now() + time;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
        return exit_code_;
    }

    void kill() {
        if (exit_code_ || !started()) return;
#ifdef _WIN32
        TerminateProcess(process_, 137);
#else
        ::kill(pid_, SIGKILL);
#endif
    }

private:
#ifdef _WIN32
    HANDLE process_ = nullptr;
#else
    pid_t pid_ = -1;
#endif
    std::optional<int> exit_code_;
};

bool appears_within(const fs::path& file, std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The note's lock is held by this process while a second one appends: the second waits, and its
// record lands after the lock is let go, behind what this process wrote meanwhile.
TEST(NoteLockAcrossProcesses, SecondProcessWaitsForTheLockAndTakesItAfterRelease) {
    TempDir tmp;
    const std::string save = path_utf8(tmp.path) + "/笔记 本";  // reaches the child through its command line
    const fs::path note = note_path(save, DATE);
    ASSERT_TRUE(append_record(save, DATE, record_at("09:05", "first")).ok());

    std::optional<Child> child;
    {
        NoteWriteLock lock(note);
        child.emplace(std::vector<std::string>{"append", save, path_utf8(tmp / "ready")});
        ASSERT_TRUE(child->started());
        ASSERT_TRUE(appears_within(tmp / "ready", PATIENCE));
        EXPECT_EQ(child->wait_for(1s), std::nullopt);  // still waiting for the lock
        EXPECT_EQ(read_file(note), record_line("first"));
        ASSERT_TRUE(append_to_file(note, record_line("held")).ok());
    }
    EXPECT_EQ(child->wait_for(PATIENCE), std::optional<int>(0));
    EXPECT_EQ(read_file(note), record_line("first") + record_line("held") + record_line("child"));
}

// A program that ends while it holds the lock (killed, crashed) lets go of it with its end; the
// process that waited for it goes on.
TEST(NoteLockAcrossProcesses, ProcessThatDiesHoldingTheLockReleasesIt) {
    TempDir tmp;
    const std::string save = path_utf8(tmp.path / "notes");
    fs::create_directories(utf8_path(save));
    Child child({"hold", save, path_utf8(tmp / "ready")});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(appears_within(tmp / "ready.locked", PATIENCE));

    auto append =
        std::async(std::launch::async, [&] { return append_record(save, DATE, record_at("09:05", "after")); });
    EXPECT_EQ(append.wait_for(1s), std::future_status::timeout);  // held off by the other process
    child.kill();
    ASSERT_EQ(append.wait_for(PATIENCE), std::future_status::ready);
    EXPECT_TRUE(append.get().ok());
    EXPECT_EQ(read_file(note_path(save, DATE)), record_line("after"));
}

#ifdef _WIN32
// Windows keeps the lock files in the local application data, never in the notes folder.
TEST(NoteLockAcrossProcesses, LockFileLivesUnderTheLocalApplicationData) {
    wchar_t local[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local)));
    TempDir tmp;
    const std::string save = path_utf8(tmp.path / "notes");
    const fs::path lock = note_lock_file_path(note_path(save, DATE));
    EXPECT_EQ(lock.parent_path(), fs::path(local) / "Fennick" / "locks");
    EXPECT_EQ(note_lock_file_path(utf8_path(save) / "." / "2025-03-01.md"), lock);  // one note, one lock file

    ASSERT_TRUE(append_record(save, DATE, record_at("09:05", "x")).ok());
    EXPECT_TRUE(fs::is_regular_file(lock));
    EXPECT_EQ(std::distance(fs::directory_iterator(utf8_path(save)), fs::directory_iterator()), 1);
}
#endif

// The arguments as UTF-8 (Windows hands main the ANSI code page's text).
std::vector<std::string> utf8_arguments(int argc, char** argv) {
    std::vector<std::string> out;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 0; i < n; ++i) out.push_back(path_utf8(fs::path(wide[i])));
    LocalFree(wide);
#else
    out.assign(argv, argv + argc);
#endif
    return out;
}

}  // namespace
}  // namespace fennick

int main(int argc, char** argv) {
    const std::vector<std::string> args = fennick::utf8_arguments(argc, argv);
    if (args.size() > 1 && args[1] == fennick::CHILD_FLAG) return fennick::child_main({args.begin() + 2, args.end()});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
