#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/portable/hotkey_registry.hpp"

namespace fennick::platform {
namespace {

// A keyboard whose key code is the keysym (no key for keysym 0) and a system that refuses the
// codes in `taken`; every grab is recorded.
struct FakeSystem {
    std::set<std::uint32_t> taken;
    std::vector<NativeKey> grabbed;
    NativeHotkeyHooks hooks() {
        return {[](const Hotkey& s) -> std::optional<NativeKey> {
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

HotkeyRegistration reg(std::string text, std::uint32_t keysym, std::uint32_t id) {
    return {std::move(text), Hotkey{modifier_ctrl | modifier_alt, keysym, id}};
}

TEST(HotkeyRegistry, EventsOfAGrabbedKeyReachTheHandlerWithItsId) {
    FakeSystem system;
    HotkeyRegistry registry;
    std::vector<std::pair<std::uint32_t, HotkeyState>> events;
    ASSERT_TRUE(register_hotkeys(
        registry, {reg("Ctrl+Alt+J", 'j', 11), reg("Ctrl+Alt+V", 'v', 22)},
        [&](const HotkeyEvent& e) { events.emplace_back(e.id, e.state); }, system.hooks()));
    const std::uint32_t mods = modifier_ctrl | modifier_alt;
    EXPECT_EQ(system.grabbed, (std::vector<NativeKey>{{'j', mods}, {'v', mods}}));
    EXPECT_TRUE(dispatch_hotkey_event(registry, {'v', mods}, HotkeyState::pressed));
    EXPECT_TRUE(dispatch_hotkey_event(registry, {'v', mods}, HotkeyState::released));
    EXPECT_TRUE(dispatch_hotkey_event(registry, {'j', mods}, HotkeyState::pressed));
    EXPECT_FALSE(dispatch_hotkey_event(registry, {'j', 0}, HotkeyState::pressed));
    EXPECT_FALSE(dispatch_hotkey_event(registry, {'x', mods}, HotkeyState::pressed));
    const std::vector<std::pair<std::uint32_t, HotkeyState>> expected = {
        {22, HotkeyState::pressed}, {22, HotkeyState::released}, {11, HotkeyState::pressed}};
    EXPECT_EQ(events, expected);
}

// The first refusal ends the registration: what came before stays registered, nothing after is grabbed.
TEST(HotkeyRegistry, RefusalsStopAtTheFirstAndKeepEarlierOnes) {
    struct Case {
        std::string name;
        HotkeyRegistration second;
        std::string error;
    };
    const Case cases[] = {
        {"no key", reg("Ctrl+Alt+Nothing", 0, 22), "hotkey Ctrl+Alt+Nothing has no key on this keyboard"},
        {"same id", reg("Control+Option+j", 'j', 11), "hotkey Control+Option+j is already registered by this program"},
        {"same native key", reg("Ctrl+Alt+J again", 'j', 33),
         "hotkey Ctrl+Alt+J again is already registered by this program"},
        {"taken elsewhere", reg("Ctrl+Alt+T", 't', 44), "hotkey Ctrl+Alt+T is already registered by another program"},
    };
    for (const Case& c : cases) {
        FakeSystem system;
        system.taken = {'t'};
        HotkeyRegistry registry;
        int calls = 0;
        auto r = register_hotkeys(
            registry, {reg("Ctrl+Alt+J", 'j', 11), c.second, reg("Ctrl+Alt+K", 'k', 55)},
            [&](const HotkeyEvent& e) { calls += e.id == 11; }, system.hooks());
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.error) << c.name;
        EXPECT_EQ(system.grabbed.size(), 1u) << c.name;
        EXPECT_TRUE(dispatch_hotkey_event(registry, system.grabbed.at(0), HotkeyState::pressed)) << c.name;
        EXPECT_EQ(calls, 1) << c.name;
    }
}

TEST(HotkeyRegistry, ALaterRegistrationKeepsTheEarlierKeysAndReplacesTheHandler) {
    FakeSystem system;
    HotkeyRegistry registry;
    std::vector<std::string> seen;
    ASSERT_TRUE(register_hotkeys(
        registry, {reg("Ctrl+Alt+J", 'j', 11)}, [&](const HotkeyEvent&) { seen.push_back("first"); }, system.hooks()));
    auto again = register_hotkeys(
        registry, {reg("Ctrl+Alt+J", 'j', 11)}, [&](const HotkeyEvent&) { seen.push_back("second"); }, system.hooks());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "hotkey Ctrl+Alt+J is already registered by this program");
    EXPECT_TRUE(dispatch_hotkey_event(registry, system.grabbed.at(0), HotkeyState::pressed));
    EXPECT_EQ(seen, std::vector<std::string>{"second"});
}

// A hotkey that one native key stops serving is registered again under another; the rest stay.
TEST(HotkeyRegistry, AForgottenHotkeyCanBeRegisteredUnderAnotherKey) {
    FakeSystem system;
    HotkeyRegistry registry;
    std::vector<std::uint32_t> seen;
    const auto record = [&](const HotkeyEvent& e) { seen.push_back(e.id); };
    ASSERT_TRUE(
        register_hotkeys(registry, {reg("Ctrl+Alt+J", 'j', 11), reg("Ctrl+Alt+V", 'v', 22)}, record, system.hooks()));
    const std::uint32_t mods = modifier_ctrl | modifier_alt;
    forget_hotkeys(registry, {22});
    EXPECT_FALSE(dispatch_hotkey_event(registry, {'v', mods}, HotkeyState::pressed));
    ASSERT_TRUE(register_hotkeys(registry, {reg("Ctrl+Alt+V", 'w', 22)}, record, system.hooks()));
    EXPECT_TRUE(dispatch_hotkey_event(registry, {'w', mods}, HotkeyState::pressed));
    EXPECT_TRUE(dispatch_hotkey_event(registry, {'j', mods}, HotkeyState::pressed));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{22, 11}));
}

}  // namespace
}  // namespace fennick::platform
