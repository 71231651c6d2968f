#pragma once
// The one command handler of the application: the shell hands every command call of the pages
// here, by name, with the arguments as JSON text (so repeated keys can be refused).
#include <functional>
#include <string>

namespace fennick {

// ok: `json` is the JSON result; else it is the JSON of the rejection (a JSON string).
struct CommandAnswer {
    bool ok;
    std::string json;
};
// Called exactly once per handled invocation, from any thread.
using Responder = std::function<void(CommandAnswer)>;

struct Invocation {
    std::string command;
    std::string args_json;  // the arguments object, "{}" when there are none
    Responder respond;
};

// Called on the UI thread. Returns false when the name is not one of ours: the invocation is not
// answered and the shell rejects it with "Command {} not found". Synchronous commands are answered
// before this returns; asynchronous ones from their task on the run time.
bool dispatch_command(Invocation invocation);

}  // namespace fennick
