#pragma once
// The one command handler of the application: the shell hands every command call of the pages
// here, by name, with the arguments as JSON text (so repeated keys can be refused).
#include <functional>
#include <memory>
#include <string>

#include "runtime/serial_queue.hpp"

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
    // The caller's queue (one per page): its settings, inbox and image-file commands run there one
    // after another, so they are answered in the order of its calls. Null: one queue shared by
    // every caller without one. A caller that is gone abandons its queue: the reads waiting there,
    // or posted there later, are dropped (their answers reject), a today-inbox read running there
    // stops at its next record, and the saves still run.
    std::shared_ptr<SerialQueue> queue = nullptr;
};

// Called on the UI thread; never waits for files, the credential store or the network. Returns
// false when the name is not one of ours: the invocation is not answered and the shell rejects it
// with "Command {} not found". `greet` is answered before this returns; the settings, inbox and
// image-file commands from the caller's queue; the others from their own job on the blocking pool.
bool dispatch_command(Invocation invocation);

}  // namespace fennick
