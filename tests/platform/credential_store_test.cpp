// The real credential store; run by with_keyring.sh against a private gnome-keyring, with no
// session bus at all for the "store unavailable" case, or on a bus without any Secret Service
// (bare_session.conf), where a stand-in that never answers can take the service's name.
#include "platform/credential_store.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/linux/secret_service_limits.hpp"

namespace fennick::platform {
namespace {

TEST(CredentialStoreUnavailable, EveryCallFailsWithoutTheKey) {
    auto r = read_api_key_credential();
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().full().empty());
    auto w = write_api_key_credential("sk-not-in-error");
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().full().find("sk-not-in-error"), std::string::npos);
    EXPECT_FALSE(remove_api_key_credential());
}

TEST(CredentialStoreAbsent, SaveWithoutKeySucceedsAndAKeyStillFails) {
    EXPECT_TRUE(remove_api_key_credential()) << remove_api_key_credential().error().full();
    auto w = write_api_key_credential("sk-not-in-error");
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().full().find("sk-not-in-error"), std::string::npos);
    EXPECT_FALSE(read_api_key_credential());  // reported, so a load can say why there is no key
}

// Owns the Secret Service's name on its own connection and drops every call to it unanswered.
class SilentSecretService {
public:
    SilentSecretService() {
        GError* error = nullptr;
        const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (connection_ == nullptr) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        g_dbus_connection_add_filter(connection_, &drop_calls, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (reply == nullptr) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        guint32 code = 0;
        g_variant_get(reply, "(u)", &code);
        g_variant_unref(reply);
        EXPECT_EQ(code, 1u) << "the name is taken";
    }
    ~SilentSecretService() {
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
    }

private:
    static GDBusMessage* drop_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            g_object_unref(message);
            return nullptr;
        }
        return message;
    }
    GDBusConnection* connection_ = nullptr;
};

TEST(CredentialStoreSilent, EveryCallGivesUpAfterItsLimit) {
    SilentSecretService silent;
    using clock = std::chrono::steady_clock;
    auto started = clock::now();
    auto r = read_api_key_credential();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), "the secret service did not answer within 5 s");
    EXPECT_LT(clock::now() - started, std::chrono::seconds(15));  // far below D-Bus's own 25 s

    secret_service_limits().change = std::chrono::seconds(1);
    auto w = write_api_key_credential("sk-not-in-error");
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().full(), "the secret service did not answer within 1 s");
    auto removed = remove_api_key_credential();
    ASSERT_FALSE(removed);  // a store that does not answer is no absent store
    EXPECT_EQ(removed.error().full(), "the secret service did not answer within 1 s");
}

}  // namespace
}  // namespace fennick::platform
