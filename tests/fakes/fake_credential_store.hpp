#pragma once
// Steering of the fake credential store: an in-memory key, a store that fails every call, or one
// that hangs until released.
#include <future>
#include <optional>
#include <string>

namespace fennick::fake {

struct CredentialStore {
    std::optional<std::string> stored;  // the key the store holds
    bool unavailable = false;           // every call fails, as a locked or absent store does
    std::shared_future<void> hold;      // when valid, every call waits for it first
    int reads = 0, writes = 0, removes = 0;
};
CredentialStore& credential_store();
void reset_credential_store();  // empty, available, counters zero

}  // namespace fennick::fake
