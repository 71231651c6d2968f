#pragma once
// The pages' event listeners, process-wide: a page listens on its own window for an event name,
// and an emit reaches every listener of the target window with that name. UI thread only.
#include <string>
#include <string_view>
#include <vector>

namespace fennick::app {

// A new listener of window `label` for `event`; returns its id (ids are never reused).
int add_listener(std::string label, std::string event);
// Removes the listener `id` when it is one of window `label`'s.
void remove_listener(std::string_view label, int id);
// Drops the event listeners of a window's page (its document is gone).
void forget_listeners(std::string_view label);
// The ids of window `label`'s listeners for `event`, in the order they were added.
std::vector<int> listeners_of(std::string_view label, std::string_view event);

}  // namespace fennick::app
