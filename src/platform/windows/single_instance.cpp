// One instance on Windows: owning a named mutex of the user's session claims the application id,
// and the holder keeps a message-only window on its UI thread (whose message loop serves it), which
// a later start finds by its class and asks to bring the window up.
#include "platform/single_instance.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/windows/system_error.hpp"

namespace fennick::platform {

namespace {

constexpr UINT ACTIVATE_MESSAGE = WM_APP + 1;
// How long a later start waits, between looks, for a holder that has no window yet or lost it.
constexpr ULONGLONG RETRY_PAUSE_MS = 50;

std::wstring wide(std::string_view s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::function<void()>& activation() {
    static std::function<void()> activate;
    return activate;
}

LRESULT CALLBACK activation_window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message != ACTIVATE_MESSAGE) return DefWindowProcW(window, message, w, l);
    if (activation()) activation()();
    return 1;
}

HWND create_activation_window(const std::wstring& class_name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = activation_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = class_name.c_str();
    RegisterClassExW(&wc);  // fails once registered by an earlier claim of this process: the class stays usable
    return CreateWindowExW(0, class_name.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

}  // namespace

Result<InstanceOutcome> claim_single_instance(std::string_view app_id, std::function<void()> activate,
                                              std::chrono::milliseconds wait_limit) {
    const std::wstring class_name = wide(app_id);
    const std::wstring mutex_name = L"Local\\" + class_name;
    const std::string running_one = "the running instance " + std::string(app_id);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
    if (!mutex)
        return InstanceOutcome{InstanceClaim::unknown, "CreateMutexW: " + windows_error(GetLastError()).message()};
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait_limit.count());
    const std::string timed_out =
        "SendMessageTimeoutW: " + running_one + " did not answer within " + wait_text(wait_limit);
    std::string last_error = timed_out;
    DWORD pause = 0;
    for (;;) {
        // Owning the mutex is the claim: a holder that ends leaves it abandoned, and a waiter takes it.
        const DWORD waited = WaitForSingleObject(mutex, pause);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
            // Owned by this thread until the process ends. The window comes after the claim: a start
            // that finds the claim without it waits a moment and looks again.
            activation() = std::move(activate);
            if (create_activation_window(class_name)) return InstanceOutcome{InstanceClaim::first, {}};
            const DWORD error = GetLastError();
            activation() = nullptr;
            ReleaseMutex(mutex);
            CloseHandle(mutex);
            return InstanceOutcome{InstanceClaim::unknown, "CreateWindowExW: " + windows_error(error).message()};
        }
        if (waited != WAIT_TIMEOUT) {
            const DWORD error = GetLastError();
            CloseHandle(mutex);
            return fail("WaitForSingleObject on the claim of " + std::string(app_id) + ": " +
                        windows_error(error).message());
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        // Between tries, a holder that ends frees the claim at once.
        pause = static_cast<DWORD>(std::min<ULONGLONG>(RETRY_PAUSE_MS, deadline - now));
        HWND running = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), nullptr);
        if (!running) {  // its holder is making it, or ending
            last_error = "FindWindowExW: " + running_one + " has no window";
            continue;
        }
        DWORD pid = 0;
        GetWindowThreadProcessId(running, &pid);
        AllowSetForegroundWindow(pid);  // this start came from the user: the running one may take the front
        // No abort for a holder that seems hung: one still starting does not read its messages yet.
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(running, ACTIVATE_MESSAGE, 0, 0, SMTO_BLOCK, static_cast<UINT>(deadline - now),
                                &answer)) {
            CloseHandle(mutex);
            return InstanceOutcome{InstanceClaim::handed_over, {}};
        }
        // A time-out leaves the code 0 or ERROR_TIMEOUT; a holder that ended, its window gone.
        const DWORD error = GetLastError();
        last_error = error == 0 || error == ERROR_TIMEOUT
                         ? timed_out
                         : "SendMessageTimeoutW to " + running_one + ": " + windows_error(error).message();
    }
    CloseHandle(mutex);
    return fail(last_error);
}

}  // namespace fennick::platform
