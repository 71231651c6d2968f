/*
 * Answers the platform's four known-folder queries straight from one static KnownFolders that
 * tests fill in; each returns its field as is, so an unset field yields nullopt, and values stay
 * until a test overwrites them.
 */
#include "fakes/fake_known_folders.hpp"

#include "platform/known_folders.hpp"

namespace fennick::fake {
KnownFolders& known_folders() {
    static KnownFolders folders;
    return folders;
}
}  // namespace fennick::fake

namespace fennick::platform {
std::optional<std::filesystem::path> roaming_app_data_dir() { return fake::known_folders().roaming; }
std::optional<std::filesystem::path> documents_dir() { return fake::known_folders().documents; }
std::optional<std::filesystem::path> local_app_data_dir() { return fake::known_folders().local; }
std::optional<std::filesystem::path> profile_dir() { return fake::known_folders().profile; }
}  // namespace fennick::platform
