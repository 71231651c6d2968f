// Known folders through SHGetKnownFolderPath (flags 0, no access token).
#include "platform/known_folders.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace fennick::platform {
namespace {

// Gives nullopt when the shell call fails or returns no path; the reason is not passed on.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
    std::optional<std::filesystem::path> out;
    // The path is copied out of the shell's buffer before that buffer is freed below.
    if (SUCCEEDED(hr) && raw != nullptr) out = std::filesystem::path(raw);
    CoTaskMemFree(raw);  // freed on failure too; null is fine
    return out;
}

}  // namespace

// Each getter differs only in the folder id; all four share the same nullopt-on-failure rule.
std::optional<std::filesystem::path> roaming_app_data_dir() { return known_folder(FOLDERID_RoamingAppData); }
std::optional<std::filesystem::path> documents_dir() { return known_folder(FOLDERID_Documents); }
std::optional<std::filesystem::path> local_app_data_dir() { return known_folder(FOLDERID_LocalAppData); }
std::optional<std::filesystem::path> profile_dir() { return known_folder(FOLDERID_Profile); }

}  // namespace fennick::platform
