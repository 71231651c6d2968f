/*
 * Keeps a process-wide list of page event listeners, each tied to a window label and an event
 * name. Adding gives a fresh id from a counter; removal goes by id and label, or by label alone
 * when a page's document is gone. Lookups return matching ids in the order they were added.
 */
#include "app/event_listeners.hpp"

#include <algorithm>

namespace fennick::app {

namespace {

struct Listener {
    int id;
    // Removal and lookup compare this exactly, so a page can only reach its own window's
    // listeners.
    std::string label;  // the window it listens on
    std::string event;
};

std::vector<Listener>& listeners() {
    static std::vector<Listener> list;
    return list;
}
// Starts at 1 and only grows, so an id is never handed out twice.
int next_listener_id = 1;

}  // namespace

int add_listener(std::string label, std::string event) {
    const int id = next_listener_id++;
    listeners().push_back({id, std::move(label), std::move(event)});
    return id;
}

void remove_listener(std::string_view label, int id) {
    // Both id and label must match: a page naming another window's id removes nothing.
    std::erase_if(listeners(), [&](const Listener& l) { return l.id == id && l.label == label; });
}

void forget_listeners(std::string_view label) {
    std::erase_if(listeners(), [&](const Listener& l) { return l.label == label; });
}

// erase_if keeps the remaining elements in order, so the ids stay in the order they were added.
std::vector<int> listeners_of(std::string_view label, std::string_view event) {
    std::vector<int> ids;
    for (const Listener& l : listeners())
        if (l.label == label && l.event == event) ids.push_back(l.id);
    return ids;
}

}  // namespace fennick::app
