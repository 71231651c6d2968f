// The API key in the Secret Service (GNOME Keyring, KWallet…) through libsecret's synchronous calls.
#include "platform/credential_store.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/secret_service_limits.hpp"

namespace fennick::platform {
namespace {

constexpr const char* ATTRIBUTE_NAME = "target";
constexpr const char* TARGET_NAME = "Fennick/api_key";
constexpr const char* ITEM_LABEL = "Fennick API key";

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema schema{};
        schema.name = "org.fennick.Fennick.ApiKey";
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0].name = ATTRIBUTE_NAME;
        schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return schema;
    }();
    return &s;
}

// No program on the session bus offers the Secret Service, and none can be started for it.
bool no_secret_service(const GError* error) {
    return error != nullptr && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN);
}

// The store's own message, or the time-out's; it never contains the secret.
std::string take_message(GError* error, bool timed_out, std::chrono::milliseconds limit) {
    std::string message = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (timed_out) {
        message = "the secret service did not answer within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
    }
    if (error != nullptr) g_error_free(error);
    return message;
}

// A cancellable that is cancelled once `limit` has passed, unless finished first.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds limit) : limit_(limit), cancellable_(g_cancellable_new()) {
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!done_cv_.wait_for(lock, limit_, [this] { return done_; })) g_cancellable_cancel(cancellable_);
        });
    }
    ~Deadline() {
        finish();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    std::chrono::milliseconds limit() const { return limit_; }
    // Stops the watchdog; true when the call was cut off.
    bool finish() {
        if (watchdog_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                done_ = true;
            }
            done_cv_.notify_one();
            watchdog_.join();
        }
        return g_cancellable_is_cancelled(cancellable_);
    }

private:
    std::chrono::milliseconds limit_;
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread watchdog_;
};

}  // namespace

SecretServiceLimits& secret_service_limits() {
    static SecretServiceLimits limits;
    return limits;
}

Result<std::optional<std::string>> read_api_key_credential() {
    Deadline deadline(secret_service_limits().lookup);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), deadline.cancellable(), &error, ATTRIBUTE_NAME,
                                                            TARGET_NAME, nullptr);
    const bool timed_out = deadline.finish();
    if (error != nullptr) {
        if (value != nullptr) secret_value_unref(value);
        return fail(take_message(error, timed_out, deadline.limit()));
    }
    if (value == nullptr) return std::optional<std::string>{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<std::string> key(std::in_place, bytes, length);
    secret_value_unref(value);
    return key;
}

Result<void> write_api_key_credential(std::string_view key) {
    // Stored as bytes with their length, so that the key comes back exactly as written.
    SecretValue* value = secret_value_new(key.data(), static_cast<gssize>(key.size()), "text/plain");
    Deadline deadline(secret_service_limits().change);
    GError* error = nullptr;
    const gboolean ok =
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, ITEM_LABEL, value,
                                          deadline.cancellable(), &error, ATTRIBUTE_NAME, TARGET_NAME, nullptr);
    const bool timed_out = deadline.finish();
    secret_value_unref(value);
    if (error != nullptr) return fail(take_message(error, timed_out, deadline.limit()));
    if (!ok) return fail("the secret service did not store the item");
    return {};
}

Result<void> remove_api_key_credential() {
    Deadline deadline(secret_service_limits().change);
    GError* error = nullptr;
    // FALSE without an error only means that nothing was stored.
    secret_password_clear_sync(schema(), deadline.cancellable(), &error, ATTRIBUTE_NAME, TARGET_NAME, nullptr);
    const bool timed_out = deadline.finish();
    if (error != nullptr) {
        // Without any Secret Service in the session nothing can be stored here, so there is
        // nothing to remove: a save without a key goes through on such a desktop.
        if (no_secret_service(error) && !timed_out) {
            g_error_free(error);
            return {};
        }
        return fail(take_message(error, timed_out, deadline.limit()));
    }
    return {};
}

}  // namespace fennick::platform
