#pragma once
// The one API-key credential of the current user in the system's credential store.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace fennick::platform {

// nullopt when no credential is stored; an error when the store cannot be reached or is locked.
Result<std::optional<std::string>> read_api_key_credential();
Result<void> write_api_key_credential(std::string_view key);
// Removing a credential that does not exist succeeds.
Result<void> remove_api_key_credential();

}  // namespace fennick::platform
