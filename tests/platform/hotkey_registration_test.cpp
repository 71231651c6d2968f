// The global hotkeys on the real Win32 hotkey service: registration through the program's registry
// and Win32 hooks, key presses sent with SendInput, and another program holding a combination.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hotkeys/hotkey.hpp"
#include "platform/portable/hotkey_registry.hpp"
#include "platform/windows/hotkeys.hpp"

namespace fennick::platform {
namespace {

using Events = std::vector<std::pair<std::uint32_t, HotkeyState>>;

HotkeyRegistration registration(const std::string& text) {
    auto hotkey = parse_hotkey(text);
    EXPECT_TRUE(hotkey.ok()) << text;
    return {text, hotkey.ok() ? *hotkey : Hotkey{}};
}

std::uint32_t id_of(const std::string& text) { return registration(text).hotkey.id; }

// Registers as the program does, on this thread, with a handler that records every event.
struct Registered {
    HotkeyRegistry registry;
    Events events;
    Result<void> result;
    explicit Registered(const std::vector<std::string>& texts) : result(register_texts(texts)) {}

    Result<void> register_texts(const std::vector<std::string>& texts) {
        std::vector<HotkeyRegistration> list;
        for (const std::string& text : texts) list.push_back(registration(text));
        return register_hotkeys(
            registry, list, [this](const HotkeyEvent& e) { events.emplace_back(e.id, e.state); },
            windows_hotkey_hooks());
    }

    // Presses the keys in order and lets them go in reverse, then hands the thread's WM_HOTKEY
    // messages to the registry, as the shell does, for as long as a late message could still come.
    Events press(const std::vector<WORD>& keys) {
        std::vector<INPUT> input;
        for (WORD key : keys) input.push_back(key_input(key, 0));
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) input.push_back(key_input(*it, KEYEVENTF_KEYUP));
        EXPECT_EQ(SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT)), input.size());
        events.clear();
        const ULONGLONG end = GetTickCount64() + 500;
        while (GetTickCount64() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                if (auto key = windows_hotkey_of(message)) dispatch_hotkey_event(registry, *key, HotkeyState::pressed);
            Sleep(10);
        }
        return events;
    }

    static INPUT key_input(WORD key, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = flags;
        return input;
    }
};

// Another program (tests/platform/other_program_hotkey.cpp) that registers Ctrl+Alt+<letter>;
// with `hold` it keeps the hotkey until it is released.
class OtherProgram {
public:
    OtherProgram(char letter, bool hold) {
        const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + letter;
        const std::string held = "fennick-test-hotkey-held-" + tag, release = "fennick-test-hotkey-release-" + tag;
        held_ = CreateEventA(nullptr, TRUE, FALSE, held.c_str());
        release_ = CreateEventA(nullptr, TRUE, FALSE, release.c_str());
        wchar_t self[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring path(self, n);
        path.erase(path.find_last_of(L"\\/") + 1).append(L"other_program_hotkey.exe");
        std::string args = std::string("other_program_hotkey ") + letter;
        if (hold) args += " " + held + " " + release;
        std::wstring command(args.begin(), args.end());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process_)) {
            CloseHandle(process_.hThread);
        }
    }
    ~OtherProgram() {
        release();
        if (process_.hProcess) {
            WaitForSingleObject(process_.hProcess, 10000);
            CloseHandle(process_.hProcess);
        }
        CloseHandle(held_);
        CloseHandle(release_);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // True once it holds the hotkey; false when it ended first.
    bool holds() {
        if (!process_.hProcess) return false;
        HANDLE either[] = {held_, process_.hProcess};
        return WaitForMultipleObjects(2, either, FALSE, 10000) == WAIT_OBJECT_0;
    }
    // The system's code of its registration (0: registered).
    std::optional<DWORD> exit_code() {
        DWORD code = 0;
        if (!process_.hProcess || WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_.hProcess, &code))
            return std::nullopt;
        return code;
    }
    void release() { SetEvent(release_); }

private:
    HANDLE held_;
    HANDLE release_;
    PROCESS_INFORMATION process_{};
};

constexpr WORD CTRL = VK_CONTROL, ALT = VK_MENU;

TEST(Win32Hotkeys, APressReachesTheHandlerWithTheIdOfItsHotkey) {
    Registered hotkeys({"Ctrl+Alt+J", "Ctrl+Alt+V"});
    ASSERT_TRUE(hotkeys.result.ok()) << hotkeys.result.error().message();
    const struct {
        const char* name;
        std::vector<WORD> keys;
        Events events;
    } cases[] = {
        {"Ctrl+Alt+V", {CTRL, ALT, 'V'}, {{id_of("Ctrl+Alt+V"), HotkeyState::pressed}}},
        {"Ctrl+Alt+J", {CTRL, ALT, 'J'}, {{id_of("Ctrl+Alt+J"), HotkeyState::pressed}}},
        {"Alt+Ctrl+J, the modifiers the other way round",
         {ALT, CTRL, 'J'},
         {{id_of("Ctrl+Alt+J"), HotkeyState::pressed}}},
        {"V alone", {'V'}, {}},
        {"Ctrl+V", {CTRL, 'V'}, {}},
        {"Ctrl+Alt+Shift+V", {CTRL, ALT, VK_SHIFT, 'V'}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(hotkeys.press(c.keys), c.events) << c.name;
}

// What this program holds is the system's: another program is refused it.
TEST(Win32Hotkeys, ACombinationThisProgramHoldsIsRefusedToAnotherProgram) {
    Registered hotkeys({"Ctrl+Alt+J"});
    ASSERT_TRUE(hotkeys.result.ok()) << hotkeys.result.error().message();
    EXPECT_EQ(OtherProgram('J', false).exit_code(), DWORD{ERROR_HOTKEY_ALREADY_REGISTERED});
    EXPECT_EQ(OtherProgram('Q', false).exit_code(), DWORD{0});
}

// A refused hotkey ends the registration with the error that start-up reports: the hotkeys
// before it work, the ones after it are not registered.
TEST(Win32Hotkeys, ARefusalStopsTheRegistrationAndNamesTheHotkey) {
    const struct {
        const char* name;
        std::optional<char> held_elsewhere;
        std::vector<std::string> texts;
        std::string error;
        char works, stays_free;
    } cases[] = {
        {"held by another program",
         'K',
         {"Ctrl+Alt+J", "Ctrl+Alt+K", "Ctrl+Alt+L"},
         "hotkey Ctrl+Alt+K is already registered by another program, so hotkey Ctrl+Alt+L is not registered either",
         'J',
         'L'},
        {"the same combination twice",
         std::nullopt,
         {"Ctrl+Alt+M", "ctrl+alt+m", "Ctrl+Alt+N"},
         "hotkey ctrl+alt+m is already registered by this program, so hotkey Ctrl+Alt+N is not registered either",
         'M',
         'N'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<OtherProgram> holder;
        if (c.held_elsewhere) {
            holder.emplace(*c.held_elsewhere, true);
            ASSERT_TRUE(holder->holds());
        }
        Registered hotkeys(c.texts);
        ASSERT_FALSE(hotkeys.result.ok());
        EXPECT_EQ(hotkeys.result.error().message(), c.error);
        const std::string works = std::string("Ctrl+Alt+") + c.works;
        EXPECT_EQ(hotkeys.press({CTRL, ALT, static_cast<WORD>(c.works)}),
                  (Events{{id_of(works), HotkeyState::pressed}}));
        if (c.held_elsewhere) {
            EXPECT_EQ(hotkeys.press({CTRL, ALT, static_cast<WORD>(*c.held_elsewhere)}), Events{});
        }
        EXPECT_EQ(OtherProgram(c.stays_free, false).exit_code(), DWORD{0});
    }
}

}  // namespace
}  // namespace fennick::platform
