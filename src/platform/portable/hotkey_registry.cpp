#include "platform/portable/hotkey_registry.hpp"

#include <algorithm>
#include <string>

namespace fennick::platform {

HotkeyRegistry& hotkey_registry() {
    static HotkeyRegistry registry;
    return registry;
}

Result<void> register_hotkeys(HotkeyRegistry& registry, const std::vector<HotkeyRegistration>& hotkeys,
                              HotkeyHandler handler, const NativeHotkeyHooks& hooks) {
    registry.handler = std::move(handler);
    for (const HotkeyRegistration& r : hotkeys) {
        const std::optional<NativeKey> key = hooks.key_of(r.hotkey);
        if (!key) return fail("hotkey " + r.text + " has no key on this keyboard");
        // The same id is the same combination; two keys of one native key would both fire.
        const bool taken = std::any_of(registry.entries.begin(), registry.entries.end(),
                                       [&](const auto& e) { return e.id == r.hotkey.id || e.key == *key; });
        if (taken) return fail("hotkey " + r.text + " is already registered by this program");
        if (auto grabbed = hooks.grab(*key); !grabbed)
            return fail("hotkey " + r.text + " " + grabbed.error().message());
        registry.entries.push_back({r.hotkey.id, *key});
    }
    return {};
}

void forget_hotkeys(HotkeyRegistry& registry, const std::vector<std::uint32_t>& ids) {
    std::erase_if(registry.entries,
                  [&](const auto& e) { return std::find(ids.begin(), ids.end(), e.id) != ids.end(); });
}

bool dispatch_hotkey_event(const HotkeyRegistry& registry, NativeKey key, HotkeyState state) {
    const auto it =
        std::find_if(registry.entries.begin(), registry.entries.end(), [&](const auto& e) { return e.key == key; });
    if (it == registry.entries.end()) return false;
    if (registry.handler) registry.handler(HotkeyEvent{it->id, state});
    return true;
}

}  // namespace fennick::platform
