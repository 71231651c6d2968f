#pragma once
// One call of a shell operation as its runner takes it, and the answer it gives.
#include <functional>
#include <optional>
#include <string>

namespace fennick::app {

// Answers one call of a page, once, from any thread: `json` is the payload, or a JSON string
// saying why not.
using Reply = std::function<void(bool ok, std::string json)>;

struct ShellAnswer {
    bool ok;
    std::string json;
};

struct ShellCall {
    std::string label;  // the calling window
    std::string op;
    std::string args_json;
    Reply reply;  // for an operation that answers later
};

// The answer at once, or none when the operation answers later through the call's reply.
using OperationRunner = std::optional<ShellAnswer> (*)(const ShellCall& call);

}  // namespace fennick::app
