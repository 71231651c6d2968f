// One instance on Windows: a named mutex of the user's session claims the application id, and the
// first start keeps a message-only window on its UI thread (whose message loop serves it), which a
// later start finds by its class and asks to bring the window up.
#include "platform/single_instance.hpp"

#include <windows.h>

#include <string>

#include "platform/windows/system_error.hpp"

namespace fennick::platform {

namespace {

constexpr UINT ACTIVATE_MESSAGE = WM_APP + 1;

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
    RegisterClassExW(&wc);  // already registered on a later round: the class stays usable
    return CreateWindowExW(0, class_name.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

}  // namespace

Result<InstanceClaim> claim_single_instance(std::string_view app_id, std::function<void()> activate) {
    const std::wstring class_name = wide(app_id);
    const std::wstring mutex_name = L"Local\\" + class_name;
    activation() = std::move(activate);
    std::string last_error = "no running instance found";
    for (int round = 0; round < 3; ++round) {
        // The window stands before the claim: whoever finds the claim finds the window too.
        HWND own = create_activation_window(class_name);
        if (!own) return fail(windows_error(GetLastError()).message());
        HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
        const DWORD created = GetLastError();
        if (!mutex) {
            DestroyWindow(own);
            return fail(windows_error(created).message());
        }
        // Held until the process ends: the system frees the claim with it.
        if (created != ERROR_ALREADY_EXISTS) return InstanceClaim::first;
        CloseHandle(mutex);
        DestroyWindow(own);

        HWND running = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), nullptr);
        if (!running) continue;  // its holder ended meanwhile
        DWORD pid = 0;
        GetWindowThreadProcessId(running, &pid);
        AllowSetForegroundWindow(pid);  // this start came from the user: the running one may take the front
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(running, ACTIVATE_MESSAGE, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                static_cast<UINT>(INSTANCE_ANSWER_TIMEOUT.count()), &answer))
            return InstanceClaim::handed_over;
        last_error = windows_error(GetLastError()).message();
        if (IsWindow(running)) break;
    }
    activation() = nullptr;
    return fail("the running instance " + std::string(app_id) + " did not answer: " + last_error);
}

}  // namespace fennick::platform
