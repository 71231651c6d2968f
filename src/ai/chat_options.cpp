/*
 * Keeps one process-wide ChatOptions behind a mutex; readers get a copy, so a later set cannot
 * change a call already started.
 */
#include "ai/chat_options.hpp"

#include <mutex>

namespace fennick {
namespace {

std::mutex options_mutex;
ChatOptions options;

}  // namespace

ChatOptions chat_options() {
    std::lock_guard lock(options_mutex);
    return options;
}

void set_chat_options(ChatOptions chosen) {
    std::lock_guard lock(options_mutex);
    options = std::move(chosen);
}

}  // namespace fennick
