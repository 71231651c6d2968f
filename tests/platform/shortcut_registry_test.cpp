/*
 * Tests how register_shortcuts turns hotkey registrations into native keys through injected hooks
 * and grabs them one at a time, and how dispatch_shortcut_event routes native key events back to
 * the handler with the shortcut's id. FakeSystem supplies the two hooks: one maps a shortcut to a
 * native key, the other grabs that key and records it, or refuses codes in its taken set. A
 * registry keeps its grabs across calls, and the handler given by the latest call is the one
 * events reach, even when that call fails.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/portable/shortcut_registry.hpp"

namespace fennick::platform {
namespace {

// A keyboard whose key code is the keysym (no key for keysym 0) and a system that refuses the
// codes in `taken`; every grab is recorded.
struct FakeSystem {
    // Codes the fake grab refuses with the other-program message, as a key already held elsewhere
    // would be.
    std::set<std::uint32_t> taken;
    // Every successful grab in order, so tests can see which registrations reached the system.
    std::vector<NativeKey> grabbed;
    NativeShortcutHooks hooks() {
        // The native code equals the keysym, and keysym 0 maps to no key, which register_shortcuts
        // reports as "has no key on this keyboard".
        return {[](const Shortcut& s) -> std::optional<NativeKey> {
                    if (s.keysym == 0) return std::nullopt;
                    return NativeKey{s.keysym, s.modifiers};
                },
                [this](NativeKey key) -> Result<void> {
                    if (taken.count(key.code)) return fail("is already registered by another program");
                    grabbed.push_back(key);
                    return {};
                }};
    }
};

// Every registration here is Ctrl+Alt. The text appears only in error messages, the keysym is the
// native code through FakeSystem, and the id is what the handler receives.
ShortcutRegistration reg(std::string text, std::uint32_t keysym, std::uint32_t id) {
    return {std::move(text), Shortcut{modifier_ctrl | modifier_alt, keysym, id}};
}

TEST(ShortcutRegistry, EventsOfAGrabbedKeyReachTheHandlerWithItsId) {
    FakeSystem system;
    ShortcutRegistry registry;
    std::vector<std::pair<std::uint32_t, ShortcutState>> events;
    ASSERT_TRUE(register_shortcuts(
        registry, {reg("Ctrl+Alt+J", 'j', 11), reg("Ctrl+Alt+V", 'v', 22)},
        [&](const ShortcutEvent& e) { events.emplace_back(e.id, e.state); }, system.hooks()));
    const std::uint32_t mods = modifier_ctrl | modifier_alt;
    EXPECT_EQ(system.grabbed, (std::vector<NativeKey>{{'j', mods}, {'v', mods}}));
    EXPECT_TRUE(dispatch_shortcut_event(registry, {'v', mods}, ShortcutState::pressed));
    EXPECT_TRUE(dispatch_shortcut_event(registry, {'v', mods}, ShortcutState::released));
    EXPECT_TRUE(dispatch_shortcut_event(registry, {'j', mods}, ShortcutState::pressed));
    // The same key without modifiers, and an unregistered key with them, both return false and
    // never reach the handler.
    EXPECT_FALSE(dispatch_shortcut_event(registry, {'j', 0}, ShortcutState::pressed));
    EXPECT_FALSE(dispatch_shortcut_event(registry, {'x', mods}, ShortcutState::pressed));
    const std::vector<std::pair<std::uint32_t, ShortcutState>> expected = {
        {22, ShortcutState::pressed}, {22, ShortcutState::released}, {11, ShortcutState::pressed}};
    EXPECT_EQ(events, expected);
}

// The first refusal ends the registration: what came before stays registered, nothing after is grabbed.
TEST(ShortcutRegistry, RefusalsStopAtTheFirstAndKeepEarlierOnes) {
    struct Case {
        std::string name;
        ShortcutRegistration second;
        std::string error;
    };
    const Case cases[] = {
        {"no key", reg("Ctrl+Alt+Nothing", 0, 22), "hotkey Ctrl+Alt+Nothing has no key on this keyboard"},
        {"same id", reg("Control+Option+j", 'j', 11), "hotkey Control+Option+j is already registered by this program"},
        {"same native key", reg("Ctrl+Alt+J again", 'j', 33),
         "hotkey Ctrl+Alt+J again is already registered by this program"},
        {"taken elsewhere", reg("Ctrl+Alt+T", 't', 44), "hotkey Ctrl+Alt+T is already registered by another program"},
    };
    // A fresh system and registry for each case keep grabs from carrying over. With 't' taken, the
    // last case fails at the grab itself.
    for (const Case& c : cases) {
        FakeSystem system;
        system.taken = {'t'};
        ShortcutRegistry registry;
        int calls = 0;
        auto r = register_shortcuts(
            registry, {reg("Ctrl+Alt+J", 'j', 11), c.second, reg("Ctrl+Alt+K", 'k', 55)},
            [&](const ShortcutEvent& e) { calls += e.id == 11; }, system.hooks());
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.error) << c.name;
        // Only the first registration was grabbed: the second failed and the third was never
        // tried.
        EXPECT_EQ(system.grabbed.size(), 1u) << c.name;
        // The first key still dispatches, so an earlier registration survives a later failure.
        EXPECT_TRUE(dispatch_shortcut_event(registry, system.grabbed.at(0), ShortcutState::pressed)) << c.name;
        EXPECT_EQ(calls, 1) << c.name;
    }
}

TEST(ShortcutRegistry, ALaterRegistrationKeepsTheEarlierKeysAndReplacesTheHandler) {
    FakeSystem system;
    ShortcutRegistry registry;
    std::vector<std::string> seen;
    ASSERT_TRUE(register_shortcuts(
        registry, {reg("Ctrl+Alt+J", 'j', 11)}, [&](const ShortcutEvent&) { seen.push_back("first"); },
        system.hooks()));
    // The same registration again is refused as a duplicate, yet the registry takes on this call's
    // handler.
    auto again = register_shortcuts(
        registry, {reg("Ctrl+Alt+J", 'j', 11)}, [&](const ShortcutEvent&) { seen.push_back("second"); },
        system.hooks());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "hotkey Ctrl+Alt+J is already registered by this program");
    EXPECT_TRUE(dispatch_shortcut_event(registry, system.grabbed.at(0), ShortcutState::pressed));
    EXPECT_EQ(seen, std::vector<std::string>{"second"});
}

}  // namespace
}  // namespace fennick::platform
