// The later starts of the single-instance tests on Windows: CreateProcessW with pipes for the
// child's output, and this thread's message loop, which serves the holder's window.
#include <windows.h>

#include <string>

#include "later_start_process.hpp"

namespace fennick::platform {

namespace {

// A pipe whose write end the child inherits; the read end stays here.
HANDLE pipe_to_child(HANDLE& read_end) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, 0)) return nullptr;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    return write_end;
}

// One chunk from the pipe; empty once the child's end is closed.
std::string read_chunk(HANDLE pipe) {
    char buffer[4096];
    DWORD n = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &n, nullptr)) return {};
    return std::string(buffer, n);
}

}  // namespace

struct LaterStartProcess::Child {
    HANDLE process = nullptr;
    HANDLE out = nullptr;
    HANDLE err = nullptr;
    std::string out_text;
};

unsigned long this_process_id() { return GetCurrentProcessId(); }

void prepare_holder_process() {}

LaterStartProcess::LaterStartProcess(const std::string& id, std::chrono::milliseconds wait, bool hold)
    : child_(std::make_unique<Child>()), bound_(wait + LATER_START_MARGIN) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    path.erase(path.find_last_of(L"\\/") + 1).append(L"later_start.exe");
    const std::string args = "later_start " + id + " " + std::to_string(wait.count()) + (hold ? " --hold" : "");
    std::wstring command(args.begin(), args.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = pipe_to_child(child_->out);
    startup.hStdError = pipe_to_child(child_->err);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        child_->process = process.hProcess;
    }
    // The child's ends are its own now: its end closes the pipes.
    if (startup.hStdOutput) CloseHandle(startup.hStdOutput);
    if (startup.hStdError) CloseHandle(startup.hStdError);
}

LaterStartProcess::~LaterStartProcess() {
    if (child_->process) {
        if (WaitForSingleObject(child_->process, 0) != WAIT_OBJECT_0) TerminateProcess(child_->process, 99);
        CloseHandle(child_->process);
    }
    if (child_->out) CloseHandle(child_->out);
    if (child_->err) CloseHandle(child_->err);
}

bool LaterStartProcess::running() const {
    return child_->process && WaitForSingleObject(child_->process, 0) == WAIT_TIMEOUT;
}

bool LaterStartProcess::wait_for_output(std::string_view text) {
    while (child_->out_text.find(text) == std::string::npos) {
        const std::string chunk = read_chunk(child_->out);
        if (chunk.empty()) return false;
        child_->out_text += chunk;
    }
    return true;
}

std::optional<int> LaterStartProcess::finish(bool serve) {
    if (!child_->process) return std::nullopt;
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(bound_.count());
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = static_cast<DWORD>(until > now ? until - now : 0);
        if (!serve) {
            WaitForSingleObject(child_->process, left);
            break;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        // Input already waiting counts too: a request may have come before the first look.
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &child_->process, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke != WAIT_OBJECT_0 + 1) break;
    }
    DWORD code = 0;
    if (WaitForSingleObject(child_->process, 0) != WAIT_OBJECT_0) return std::nullopt;
    GetExitCodeProcess(child_->process, &code);
    for (std::string chunk; !(chunk = read_chunk(child_->err)).empty();) err_ += chunk;
    return static_cast<int>(code);
}

}  // namespace fennick::platform
