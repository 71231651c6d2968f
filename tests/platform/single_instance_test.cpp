// One instance per session on the real Win32 objects: a later start (another process,
// tests/platform/later_start.cpp) hands over to the holder, whose message loop carries it out.
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

namespace fennick::platform {
namespace {

// Each test claims an id of its own: a claim lasts as long as the process that made it.
std::string test_id(const char* name) {
    return "org.fennick.Test." + std::to_string(GetCurrentProcessId()) + "." + name;
}

// Runs later_start.exe with the id while this thread's messages are dispatched, as the UI
// thread's loop does; its exit code.
std::optional<DWORD> later_start(const std::string& id) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    path.erase(path.find_last_of(L"\\/") + 1).append(L"later_start.exe");
    const std::string args = "later_start " + id;
    std::wstring command(args.begin(), args.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return std::nullopt;
    CloseHandle(process.hThread);
    const ULONGLONG until = GetTickCount64() + 30000;
    for (;;) {
        const DWORD left = static_cast<DWORD>(until > GetTickCount64() ? until - GetTickCount64() : 0);
        const DWORD woke = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, left, QS_ALLINPUT);
        if (woke != WAIT_OBJECT_0 + 1) break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    DWORD code = 0;
    const bool ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
    if (ended) GetExitCodeProcess(process.hProcess, &code);
    if (!ended) TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hProcess);
    if (!ended) return std::nullopt;
    return code;
}

TEST(SingleInstance, LaterStartHandsOverToTheHolder) {
    const std::string id = test_id("hand-over");
    int activations = 0;
    auto claim = claim_single_instance(id, [&] { ++activations; });
    ASSERT_TRUE(claim.ok()) << claim.error().message();
    EXPECT_EQ(*claim, InstanceClaim::first);
    EXPECT_EQ(later_start(id), std::optional<DWORD>(0));
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(later_start(id), std::optional<DWORD>(0));
    EXPECT_EQ(activations, 2);
}

TEST(SingleInstance, AStartWithoutAHolderHoldsTheIdItself) {
    EXPECT_EQ(later_start(test_id("alone")), std::optional<DWORD>(1));
}

}  // namespace
}  // namespace fennick::platform
