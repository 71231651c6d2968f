/*
 * Keeps the process-wide flush observer and the step that creates a chain of folders and flushes
 * each new entry. report_flushed reads the observer with a relaxed load and calls it only when one
 * is set. create_folders walks up from the given folder to the first path that exists, creates
 * every missing level in one call, then syncs their parents from the outermost down.
 */
#include "platform/shared/flushes.hpp"

#include <system_error>
#include <vector>

#include "platform/file_io.hpp"

namespace fennick::file_io {

// nullptr means no observer; report_flushed then does nothing.
std::atomic<FlushObserver> flush_observer{nullptr};

void report_flushed(const std::filesystem::path& flushed) {
    if (FlushObserver observe = flush_observer.load(std::memory_order_relaxed)) observe(flushed);
}

Result<void> create_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;  // innermost first
    // Stops at the first existing path, which must be a folder, or at the root, whose parent is
    // itself.
    for (auto f = folder; !f.empty(); f = f.parent_path()) {
        std::error_code ec;
        const auto status = std::filesystem::status(f, ec);
        if (std::filesystem::exists(status)) {
            if (!std::filesystem::is_directory(status))
                return Error::make(std::make_error_code(std::errc::not_a_directory).message());
            break;
        }
        missing.push_back(f);
        if (f == f.parent_path()) break;
    }
    if (missing.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return Error::make(ec.message());
    // For "a/b/c" where only "a" exists, missing is {a/b/c, a/b}, so "a" is synced first and then
    // "a/b", recording each new entry in its parent.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) FENNICK_TRY(sync_folder(it->parent_path()));
    return {};
}

}  // namespace fennick::file_io
