/*
 * Predicts the request path. The sender part follows the fixed prefix, with its leading colon
 * dropped and its dots turned into underscores, and the token comes after a slash.
 */
#include "platform/linux/request_path.hpp"

namespace fennick::platform {

// ":1.42" becomes "1_42".
std::string portal_request_path(std::string_view unique_name, std::string_view token) {
    if (!unique_name.empty() && unique_name.front() == ':') unique_name.remove_prefix(1);
    std::string path = "/org/freedesktop/portal/desktop/request/";
    const std::size_t sender = path.size();
    path.append(unique_name);
    // The token is appended only after this loop, so dots in the token are kept.
    for (std::size_t i = sender; i < path.size(); ++i)
        if (path[i] == '.') path[i] = '_';
    return path.append("/").append(token);
}

}  // namespace fennick::platform
