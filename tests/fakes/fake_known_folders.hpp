#pragma once
// Steering of the fake known folders: each starts unset (nullopt).
#include <filesystem>
#include <optional>

namespace fennick::fake {

struct KnownFolders {
    std::optional<std::filesystem::path> roaming, documents, local, profile;
};
KnownFolders& known_folders();  // the values the fake answers

}  // namespace fennick::fake
