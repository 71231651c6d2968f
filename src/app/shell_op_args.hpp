/*
 * Declares the argument struct of each shell operation and one record_table overload per struct.
 * The overloads are told apart by std::type_identity, so a generic reader finds the table for a
 * type without any object of it. Members held in std::optional may be left out by the page; plain
 * members must be sent, except EmitArgs::payload.
 */
#pragma once
// The arguments of each shell operation, as pages send them (objects), with their read tables.
#include <optional>
#include <string>
#include <type_traits>

#include "common/json_record.hpp"

namespace fennick::app {

struct LabelArgs {
    std::string label;
};
struct SizeArgs {
    std::string label;
    int width = 0;
    int height = 0;
};
struct CreateArgs {
    std::string label;
    std::optional<std::string> url, title;
    std::optional<int> width, height, min_width, min_height;
    // An option left unset keeps the window's default value when the window is created.
    std::optional<bool> center, focus, resizable, decorations, transparent, shadow;
};
struct ListenArgs {
    std::string event;
};
struct UnlistenArgs {
    int id = 0;
};
struct EmitArgs {
    std::string target;
    std::string event;
    json::Value payload;  // any value, null when absent
};
struct UrlArgs {
    std::string url;
};
struct NotifyArgs {
    std::optional<std::string> title;
    std::string body;
};

const json::Record<LabelArgs>& record_table(std::type_identity<LabelArgs>);
const json::Record<SizeArgs>& record_table(std::type_identity<SizeArgs>);
const json::Record<CreateArgs>& record_table(std::type_identity<CreateArgs>);
const json::Record<ListenArgs>& record_table(std::type_identity<ListenArgs>);
const json::Record<UnlistenArgs>& record_table(std::type_identity<UnlistenArgs>);
const json::Record<EmitArgs>& record_table(std::type_identity<EmitArgs>);
const json::Record<UrlArgs>& record_table(std::type_identity<UrlArgs>);
const json::Record<NotifyArgs>& record_table(std::type_identity<NotifyArgs>);

}  // namespace fennick::app
