/*
 * Runs a function on a new thread whose stack reservation is the given size and blocks until that
 * thread ends, so the function passed by reference outlives it.
 */
#include "platform/thread_with_stack.hpp"

#include <windows.h>

#include <string>

namespace fennick::platform {

namespace {

DWORD WINAPI run_body(LPVOID body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& body) {
    HANDLE thread = CreateThread(nullptr, stack_size, run_body, const_cast<std::function<void()>*>(&body),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return fail("error " + std::to_string(GetLastError()));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
}

}  // namespace fennick::platform
