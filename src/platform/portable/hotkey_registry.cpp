/*
 * Keeps the process's hotkey registry: registration asks the system's hooks for each hotkey's
 * native key, grabs it and records an entry of id, service and key; dispatch maps a native key
 * back to its id for the one handler; and a status list tells what serves each hotkey. The
 * registry is one static instance, statuses change only through set_hotkey_status, and
 * forget_hotkeys removes entries so another service can take those ids.
 */
#include "platform/portable/hotkey_registry.hpp"

#include <algorithm>
#include <string>

#include "platform/portable/hotkey_names.hpp"

namespace fennick::platform {

namespace {

HotkeyStatus refused_status(const HotkeyRegistration& r, std::string why) {
    // Only the exact text of HELD_BY_ANOTHER_PROGRAM marks the hotkey taken; any other refusal
    // text is a plain refusal.
    const bool taken = why == HELD_BY_ANOTHER_PROGRAM;
    return {r.name,
            r.text,
            HotkeyService::none,
            {},
            taken ? HotkeyNote::taken : HotkeyNote::refused,
            KeySettings::program,
            "hotkey " + r.text + " " + why};
}

}  // namespace

HotkeyRegistry& hotkey_registry() {
    static HotkeyRegistry registry;
    return registry;
}

Result<void> register_hotkeys(HotkeyRegistry& registry, const std::vector<HotkeyRegistration>& hotkeys,
                              HotkeyHandler handler, const NativeHotkeyHooks& hooks) {
    registry.handler = std::move(handler);
    for (auto r = hotkeys.begin(); r != hotkeys.end(); ++r) {
        std::string refusal;
        const std::optional<NativeKey> key = hooks.key_of(r->hotkey);
        // The same id is the same combination; two hotkeys of one native key would both fire.
        const auto taken = [&](const HotkeyRegistry::Entry& e) {
            // *key is read only after the !key branch below is ruled out, since any_of runs in the
            // else branch.
            return e.id == r->hotkey.id || (e.service == hooks.service && e.key == *key);
        };
        if (!key) {
            refusal = "has no key on this keyboard";
        } else if (std::any_of(registry.entries.begin(), registry.entries.end(), taken)) {
            refusal = "is already registered by this program";
        } else if (auto grabbed = hooks.grab(*key); !grabbed) {
            refusal = grabbed.error().message();
        }
        if (refusal.empty()) {
            registry.entries.push_back({r->hotkey.id, hooks.service, *key});
            // A key grab serves the hotkey's own text at once; other services leave it pending
            // their answer.
            if (hooks.service == HotkeyService::key_grab)
                set_hotkey_status(registry, {r->name, r->text, HotkeyService::key_grab, r->text});
            else
                set_hotkey_status(registry, {r->name, r->text, HotkeyService::none, {}, HotkeyNote::pending});
            continue;
        }
        set_hotkey_status(registry, refused_status(*r, refusal));
        std::string message = "hotkey " + r->text + " " + refusal;
        std::vector<std::string> rest;
        // Every later hotkey gets not_tried: with A, B, C and B refused, C is marked and the
        // message ends ", so hotkey C is not registered either".
        for (auto later = r + 1; later != hotkeys.end(); ++later) {
            rest.push_back(later->text);
            set_hotkey_status(registry, {later->name, later->text, HotkeyService::none, {}, HotkeyNote::not_tried});
        }
        if (!rest.empty())
            message += ", so " + hotkeys_named(rest) + (rest.size() == 1 ? " is" : " are") + " not registered either";
        return fail(message);
    }
    return {};
}

void forget_hotkeys(HotkeyRegistry& registry, const std::vector<std::uint32_t>& ids) {
    std::erase_if(registry.entries,
                  [&](const auto& e) { return std::find(ids.begin(), ids.end(), e.id) != ids.end(); });
}

bool dispatch_hotkey_event(const HotkeyRegistry& registry, NativeKey key, HotkeyState state, HotkeyService service) {
    const auto it = std::find_if(registry.entries.begin(), registry.entries.end(),
                                 [&](const auto& e) { return e.service == service && e.key == key; });
    if (it == registry.entries.end()) return false;
    // A key that matches an entry counts as dispatched even with no handler set.
    if (registry.handler) registry.handler(HotkeyEvent{it->id, state});
    return true;
}

void set_hotkey_status(HotkeyRegistry& registry, HotkeyStatus status) {
    const auto same = [&](const HotkeyStatus& s) { return s.name == status.name && s.text == status.text; };
    if (auto it = std::find_if(registry.statuses.begin(), registry.statuses.end(), same); it != registry.statuses.end())
        *it = std::move(status);
    else
        registry.statuses.push_back(std::move(status));
}

std::vector<HotkeyStatus> global_hotkey_status() { return hotkey_registry().statuses; }

}  // namespace fennick::platform
