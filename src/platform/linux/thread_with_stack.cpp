/*
 * Runs a callable on a new thread with a chosen stack size and blocks until the callable returns.
 */
#include "platform/thread_with_stack.hpp"

#include <pthread.h>

#include <cstring>

namespace fennick::platform {

namespace {

void* run_body(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread;
    // The thread gets the body's address, which stays valid because the join below waits for the
    // thread before this frame returns.
    if (rc == 0) rc = pthread_create(&thread, &attr, run_body, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(std::strerror(rc));
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace fennick::platform
