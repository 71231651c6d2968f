/*
 * Tells an optional observer of each flush and makes a folder together with every missing
 * ancestor, syncing each new folder's parent after making it.
 */
#include "platform/portable/flushes.hpp"

#include <vector>

#include "platform/file_io.hpp"

namespace fennick::file_io {

std::atomic<FlushObserver> flush_observer{nullptr};

void report_flushed(const std::filesystem::path& flushed) {
    if (FlushObserver observe = flush_observer.load(std::memory_order_relaxed)) observe(flushed);
}

Result<void> create_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;  // innermost first
    // Walks up until an existing folder; any other existing kind fails. For a/b/c with only a
    // present, missing holds c then b.
    for (auto f = folder; !f.empty(); f = f.parent_path()) {
        const auto kind = path_kind(f);
        if (kind && *kind == PathKind::folder) break;
        if (kind && *kind != PathKind::missing) return not_a_folder();
        missing.push_back(f);  // also when the system cannot tell: making it says why
        if (f == f.parent_path()) break;
    }
    // Made outermost first, so each folder's parent exists when make_folder runs.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        FENNICK_TRY(make_folder(*it));
        FENNICK_TRY(sync_folder(it->parent_path()));
    }
    return {};
}

}  // namespace fennick::file_io
