#pragma once
// The user's known folders; nullopt where the system has none.
#include <filesystem>
#include <optional>

namespace fennick::platform {

std::optional<std::filesystem::path> roaming_app_data_dir();  // XDG config folder here
std::optional<std::filesystem::path> documents_dir();
std::optional<std::filesystem::path> local_app_data_dir();  // XDG data folder here
std::optional<std::filesystem::path> profile_dir();         // the home folder

}  // namespace fennick::platform
