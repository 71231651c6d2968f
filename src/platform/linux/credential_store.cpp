// The API key in the Secret Service (GNOME Keyring, KWallet…) through libsecret's synchronous calls.
#include "platform/credential_store.hpp"

#include <libsecret/secret.h>

#include <string>

namespace fennick::platform {
namespace {

constexpr const char* attribute_name = "target";
constexpr const char* target_name = "Fennick/api_key";
constexpr const char* item_label = "Fennick API key";

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema schema{};
        schema.name = "org.fennick.Fennick.ApiKey";
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0].name = attribute_name;
        schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return schema;
    }();
    return &s;
}

// No program on the session bus offers the Secret Service, and none can be started for it.
bool no_secret_service(const GError* error) {
    return error != nullptr && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN);
}

// The store's own message; it never contains the secret.
std::string take_message(GError* error) {
    std::string message = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return message;
}

}  // namespace

Result<std::optional<std::string>> read_api_key_credential() {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, attribute_name, target_name, nullptr);
    if (error != nullptr) {
        if (value != nullptr) secret_value_unref(value);
        return fail(take_message(error));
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
    GError* error = nullptr;
    const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, item_label, value,
                                                          nullptr, &error, attribute_name, target_name, nullptr);
    secret_value_unref(value);
    if (error != nullptr) return fail(take_message(error));
    if (!ok) return fail("the secret service did not store the item");
    return {};
}

Result<void> remove_api_key_credential() {
    GError* error = nullptr;
    // FALSE without an error only means that nothing was stored.
    secret_password_clear_sync(schema(), nullptr, &error, attribute_name, target_name, nullptr);
    if (error != nullptr) {
        // Without any Secret Service in the session nothing can be stored here, so there is
        // nothing to remove: a save without a key goes through on such a desktop.
        if (no_secret_service(error)) {
            g_error_free(error);
            return {};
        }
        return fail(take_message(error));
    }
    return {};
}

}  // namespace fennick::platform
