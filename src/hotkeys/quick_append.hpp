#pragma once
// The quick append of the clipboard to today's note, started by its hotkey.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <asio/awaitable.hpp>

namespace fennick {

inline constexpr std::string_view READ_CLIPBOARD_FAILED = "读取剪贴板失败";
inline constexpr std::string_view NOTHING_TO_APPEND = "剪贴板里没有可追加的文字或图片";
inline constexpr std::string_view SAVE_CLIPBOARD_IMAGE_FAILED = "保存剪贴板图片失败";

// Owns the reference to quick_append_busy and clears the flag when destroyed: at the end of the
// run, on an exception, and when the task is dropped before it ever ran (the coroutine's frame
// holds it as a parameter).
class QuickAppendBusy {
public:
    explicit QuickAppendBusy(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    QuickAppendBusy(QuickAppendBusy&& o) noexcept : flag_(std::move(o.flag_)) {}
    QuickAppendBusy& operator=(QuickAppendBusy&&) = delete;
    QuickAppendBusy(const QuickAppendBusy&) = delete;
    ~QuickAppendBusy() {
        if (flag_) flag_->store(false);
    }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// The processor id for quick appends: settings' default_quick_append_processor_id (trimmed) when
// it is "auto", "none" or an enabled item's id, else "auto". Never fails.
std::string resolve_quick_append_processor();

// The body of one quick-append task (spawn it). Outcomes are notified and written to standard
// error; nothing is returned.
asio::awaitable<void> run_quick_append(QuickAppendBusy busy);

}  // namespace fennick
