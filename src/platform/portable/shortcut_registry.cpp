/*
 * Shortcut counterpart of the hotkey registry: register_shortcuts grabs each shortcut's native key
 * and records its id, and dispatch_shortcut_event maps a key back to its id for the one handler.
 */
#include "platform/portable/shortcut_registry.hpp"

#include <algorithm>
#include <string>

namespace fennick::platform {

ShortcutRegistry& shortcut_registry() {
    static ShortcutRegistry registry;
    return registry;
}

Result<void> register_shortcuts(ShortcutRegistry& registry, const std::vector<ShortcutRegistration>& shortcuts,
                                ShortcutHandler handler, const NativeShortcutHooks& hooks) {
    registry.handler = std::move(handler);
    // Stops at the first failure and keeps no statuses; shortcuts registered before it stay in the
    // registry.
    for (const ShortcutRegistration& r : shortcuts) {
        const std::optional<NativeKey> key = hooks.key_of(r.shortcut);
        if (!key) return fail("hotkey " + r.text + " has no key on this keyboard");
        // The same id is the same combination; two keys of one native key would both fire.
        const bool taken = std::any_of(registry.entries.begin(), registry.entries.end(),
                                       [&](const auto& e) { return e.id == r.shortcut.id || e.key == *key; });
        if (taken) return fail("hotkey " + r.text + " is already registered by this program");
        if (auto grabbed = hooks.grab(*key); !grabbed)
            return fail("hotkey " + r.text + " " + grabbed.error().message());
        registry.entries.push_back({r.shortcut.id, *key});
    }
    return {};
}

bool dispatch_shortcut_event(const ShortcutRegistry& registry, NativeKey key, ShortcutState state) {
    const auto it =
        std::find_if(registry.entries.begin(), registry.entries.end(), [&](const auto& e) { return e.key == key; });
    if (it == registry.entries.end()) return false;
    // A matched key without a handler still returns true.
    if (registry.handler) registry.handler(ShortcutEvent{it->id, state});
    return true;
}

}  // namespace fennick::platform
