#pragma once
// settings.json: its location, loading (with the in-memory migrations and the API-key lookup in
// the credential store) and the atomic save (key to the store, null in the file).
#include <atomic>
#include <filesystem>

#include "common/result.hpp"
#include "settings/settings_records.hpp"

namespace fennick {

// <roaming app data>/Fennick/settings.json; "cannot resolve config directory" when there is none.
// Looks at nothing on disk.
Result<std::filesystem::path> settings_path();

// What a load does about the API key when the file holds none: ask the credential store at once
// (the settings page shows the key), or leave it to the operation, which asks only if it needs one.
enum class StoredKey { read, on_demand };

// No file (or no access to its metadata): the defaults, nothing created, no store lookup.
// Errors: "cannot read {path}", "cannot parse {path}". The parsed file is kept while it stays
// unchanged (inode, size, modification and change time: one stat a load), so every load still
// sees the file as last saved, by this program or any other.
Result<AppSettings> load_settings(const std::filesystem::path& path, StoredKey key = StoredKey::read);

// Whether a file changed within the last two seconds may be kept as well. Off in the program: a
// second change within one tick of the file system's clock could leave its stamp as it was. Tests
// that follow the stamp alone turn it on.
inline std::atomic<bool> keep_recently_changed_settings{false};

// This user's settings: load_settings of settings_path(), errors as they come.
Result<AppSettings> load_user_settings(StoredKey key);

// The credential store's key, into settings whose file held none. A store that cannot be read is
// one line on standard error; the key then stays absent.
void fill_api_key_from_store(AppSettings& settings);

// Writes the record as it is given, but for the API key, which goes to the credential store
// (or is removed from it when absent or blank); the file holds null. Errors: "cannot create {dir}",
// the credential store's text, "cannot serialize settings", "cannot write {path}".
Result<void> save_settings_file(const std::filesystem::path& path, const AppSettings& settings);

// The load migrations alone (applied by load_settings).
void migrate_settings(AppSettings& settings);

}  // namespace fennick
