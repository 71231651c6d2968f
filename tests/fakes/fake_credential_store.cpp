/*
 * Keeps one in-memory API key in a function-local static and answers the platform's read, write
 * and remove from it. Each call first waits on hold when it is valid, then counts itself, so calls
 * failing as unavailable are counted as well.
 */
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
constexpr const char* UNAVAILABLE_TEXT = "the secret service is not available";

fake::CredentialStore& store_after_hold() {
    auto& s = fake::credential_store();
    // A default-constructed shared_future is not valid, so after a reset no call waits; a valid
    // one blocks every call until the test fulfils its promise.
    if (s.hold.valid()) s.hold.wait();
    return s;
}
}  // namespace

Result<std::optional<std::string>> read_api_key_credential() {
    auto& s = store_after_hold();
    ++s.reads;
    if (s.unavailable) return fail(UNAVAILABLE_TEXT);
    return s.stored;
}

Result<void> write_api_key_credential(std::string_view key) {
    auto& s = store_after_hold();
    ++s.writes;
    if (s.unavailable) return fail(UNAVAILABLE_TEXT);
    s.stored = std::string(key);
    return {};
}

Result<void> remove_api_key_credential() {
    auto& s = store_after_hold();
    ++s.removes;
    if (s.unavailable) return fail(UNAVAILABLE_TEXT);
    s.stored.reset();
    return {};
}
}  // namespace fennick::platform
