#include "settings/settings_file.hpp"

#include "settings/defaults.hpp"

namespace fennick {

Result<std::filesystem::path> settings_path() { return fail("cannot resolve config directory"); }

Result<AppSettings> load_settings(const std::filesystem::path&) { return default_app_settings(); }

Result<void> save_settings_file(const std::filesystem::path&, const AppSettings&) { return fail("not implemented yet"); }

void migrate_settings(AppSettings&) {}

}  // namespace fennick
