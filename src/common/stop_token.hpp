#pragma once
// A request to stop, which work checks between its steps: the part of std::stop_source and
// std::stop_token that the program uses. libc++ 16, the fuzz build's library, has no <stop_token>.
#include <atomic>
#include <memory>

namespace fennick {

class StopToken {
public:
    StopToken() = default;  // never asked to stop
    bool stop_requested() const { return flag_ && flag_->load(std::memory_order_acquire); }

private:
    friend class StopSource;
    explicit StopToken(std::shared_ptr<const std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    std::shared_ptr<const std::atomic<bool>> flag_;
};

// Copies share one request.
class StopSource {
public:
    void request_stop() { flag_->store(true, std::memory_order_release); }
    bool stop_requested() const { return flag_->load(std::memory_order_acquire); }
    StopToken get_token() const { return StopToken(flag_); }

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace fennick
