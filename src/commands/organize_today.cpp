#include "commands/organize_today.hpp"

namespace fennick {

asio::awaitable<Result<std::string>> organize_today_note() {
    co_return Error::make(std::string(ORGANIZE_FAILED_PREFIX) + "daily summary not built yet");
}

}  // namespace fennick
