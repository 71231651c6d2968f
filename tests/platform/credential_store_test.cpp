// The real credential store; run by with_keyring.sh against a private gnome-keyring, with no
// session bus at all for the "store unavailable" case, or on a bus without any Secret Service
// (bare_session.conf).
#include "platform/credential_store.hpp"

#include <gtest/gtest.h>


namespace fennick::platform {
namespace {

TEST(CredentialStore, WriteReadBackAndRemove) {
    ASSERT_TRUE(remove_api_key_credential());
    auto none = read_api_key_credential();
    ASSERT_TRUE(none) << none.error().full();
    EXPECT_FALSE(none->has_value());

    const std::string key = std::string("sk-ä1 ") + '\0' + "tail";  // bytes come back exactly
    auto w = write_api_key_credential(key);
    ASSERT_TRUE(w) << w.error().full();
    auto back = read_api_key_credential();
    ASSERT_TRUE(back) << back.error().full();
    EXPECT_EQ(*back, std::optional<std::string>(key));

    ASSERT_TRUE(write_api_key_credential("sk-second"));  // one item, replaced
    EXPECT_EQ(*read_api_key_credential(), std::optional<std::string>("sk-second"));

    ASSERT_TRUE(remove_api_key_credential());
    EXPECT_FALSE(read_api_key_credential()->has_value());
    EXPECT_TRUE(remove_api_key_credential());  // nothing stored is no error
}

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

}  // namespace
}  // namespace fennick::platform
