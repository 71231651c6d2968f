// The credential store of the system the tests run on (Secret Service, Windows Credential Manager).
#include "platform/credential_store.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

}  // namespace
}  // namespace fennick::platform
