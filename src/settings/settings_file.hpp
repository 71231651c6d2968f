#pragma once
// settings.json: its location, loading (with the in-memory migrations and the API-key lookup in
// the credential store) and the atomic save (key to the store, null in the file).
#include <filesystem>

#include "common/result.hpp"
#include "settings/settings_records.hpp"

namespace fennick {

// <roaming app data>/Fennick/settings.json; "cannot resolve config directory" when there is none.
// Looks at nothing on disk.
Result<std::filesystem::path> settings_path();

// No file (or no access to its metadata): the defaults, nothing created, no store lookup.
// Errors: "cannot read {path}", "cannot parse {path}".
Result<AppSettings> load_settings(const std::filesystem::path& path);

// Writes the record as it is given, but for the API key, which goes to the credential store
// (or is removed from it when absent or blank); the file holds null. Errors: "cannot create {dir}",
// the credential store's text, "cannot serialize settings", "cannot write {path}".
Result<void> save_settings_file(const std::filesystem::path& path, const AppSettings& settings);

// The load migrations alone (applied by load_settings).
void migrate_settings(AppSettings& settings);

}  // namespace fennick
