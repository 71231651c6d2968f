#include "fakes/fake_credential_store.hpp"

#include "platform/credential_store.hpp"

namespace fennick::fake {
CredentialStore& credential_store() {
    static CredentialStore store;
    return store;
}
void reset_credential_store() { credential_store() = CredentialStore{}; }
}  // namespace fennick::fake

namespace fennick::platform {
namespace {
constexpr const char* unavailable_text = "the secret service is not available";
}

Result<std::optional<std::string>> read_api_key_credential() {
    auto& s = fake::credential_store();
    ++s.reads;
    if (s.unavailable) return fail(unavailable_text);
    return s.stored;
}

Result<void> write_api_key_credential(std::string_view key) {
    auto& s = fake::credential_store();
    ++s.writes;
    if (s.unavailable) return fail(unavailable_text);
    s.stored = std::string(key);
    return {};
}

Result<void> remove_api_key_credential() {
    auto& s = fake::credential_store();
    ++s.removes;
    if (s.unavailable) return fail(unavailable_text);
    s.stored.reset();
    return {};
}
}  // namespace fennick::platform
