/*
 * Resolves the home, config, data and documents folders from environment variables under the XDG
 * rules, with defaults based on home. The documents folder comes from user-dirs.dirs in the config
 * folder when the key is set there, otherwise from ~/Documents if that folder exists.
 */
#include "platform/known_folders.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

namespace fennick::platform {
namespace {

// Unset, empty and relative values all count as absent.
std::optional<std::filesystem::path> env_dir(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    std::filesystem::path p(v);
    // The XDG rules ignore relative paths.
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

// Separates a missing key, where the caller falls back, from a key switched off, where it must
// not.
struct UserDir {
    bool configured = false;                    // the key is in user-dirs.dirs
    std::optional<std::filesystem::path> path;  // nullopt when configured but switched off
};

// Reads e.g. XDG_DOCUMENTS_DIR from user-dirs.dirs ("$HOME/Documents" form).
UserDir xdg_user_dir(const std::string& key) {
    auto config = roaming_app_data_dir();
    auto home = profile_dir();
    if (!config || !home) return {};
    std::ifstream in(*config / "user-dirs.dirs");
    std::string line;
    const std::string prefix = key + "=\"";
    while (std::getline(in, line)) {
        // Only lines of the exact form KEY="value" count; comments, leading spaces and unquoted
        // values are skipped.
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        std::filesystem::path p(value);
        // Example: home /home/u and "$HOME/Docs" give /home/u/Docs; relative_path drops the slash
        // after $HOME.
        if (value.rfind("$HOME", 0) == 0) p = *home / std::filesystem::path(value.substr(5)).relative_path();
        if (!p.is_absolute()) continue;
        // A folder pointed at the home folder itself is switched off.
        if (p.lexically_normal() == home->lexically_normal() || p.lexically_normal() == (*home / "").lexically_normal())
            return {true, std::nullopt};
        return {true, p};
    }
    return {};
}

}  // namespace

std::optional<std::filesystem::path> profile_dir() { return env_dir("HOME"); }

std::optional<std::filesystem::path> roaming_app_data_dir() {
    if (auto p = env_dir("XDG_CONFIG_HOME")) return p;
    if (auto home = profile_dir()) return *home / ".config";
    return std::nullopt;
}

std::optional<std::filesystem::path> local_app_data_dir() {
    if (auto p = env_dir("XDG_DATA_HOME")) return p;
    if (auto home = profile_dir()) return *home / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> documents_dir() {
    // A key set but switched off returns nullopt without trying ~/Documents.
    if (auto dir = xdg_user_dir("XDG_DOCUMENTS_DIR"); dir.configured) return dir.path;
    if (auto home = profile_dir()) {
        std::error_code ec;
        if (std::filesystem::is_directory(*home / "Documents", ec)) return *home / "Documents";
    }
    return std::nullopt;
}

}  // namespace fennick::platform
