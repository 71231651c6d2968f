/*
 * Tests the portable hotkey registry against a fake system given through NativeHotkeyHooks: one
 * hook turns a Hotkey into a NativeKey, the other grabs it. register_hotkeys goes through the list
 * in order, grabs each key and records the handler and a status for each hotkey.
 * dispatch_hotkey_event then maps a native key, optionally with its service, back to the hotkey's
 * id and calls the handler. forget_hotkeys drops keys by id, and set_hotkey_status replaces a
 * status by hotkey name. The tests cover errors, partial registration, replacing the handler and
 * keys from different services.
 */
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
    // Key codes the fake refuses, as another program holding them would.
    std::set<std::uint32_t> taken;
    // Every successful grab, in order, so tests can see what was and was not tried.
    std::vector<NativeKey> grabbed;
    NativeHotkeyHooks hooks() {
        // Keysym 0 has no key, which register_hotkeys reports as "has no key on this keyboard".
        return {[](const Hotkey& s) -> std::optional<NativeKey> {
                    if (s.keysym == 0) return std::nullopt;
                    return NativeKey{s.keysym, s.modifiers};
                },
                [this](NativeKey key) -> Result<void> {
                    // This text becomes the middle of the registry's error message.
                    if (taken.count(key.code)) return fail("is already registered by another program");
                    grabbed.push_back(key);
                    return {};
                }};
    }
};

// Every registration made here uses Ctrl+Alt as its modifiers.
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
    // The same keysym with different modifiers is another key, so no handler runs and dispatch
    // returns false.
    EXPECT_FALSE(dispatch_hotkey_event(registry, {'j', 0}, HotkeyState::pressed));
    EXPECT_FALSE(dispatch_hotkey_event(registry, {'x', mods}, HotkeyState::pressed));
    const std::vector<std::pair<std::uint32_t, HotkeyState>> expected = {
        {22, HotkeyState::pressed}, {22, HotkeyState::released}, {11, HotkeyState::pressed}};
    EXPECT_EQ(events, expected);
}

// The first refusal ends the registration: what came before stays registered, nothing after is
// grabbed, and the refusal names what is left unregistered after it.
TEST(HotkeyRegistry, RefusalsStopAtTheFirstAndKeepEarlierOnes) {
    struct Case {
        std::string name;
        HotkeyRegistration second;
        std::string error;
    };
    // J (id 11) always registers first and K is never tried. The second entry fails by having no
    // key, by reusing id 11 under other text, by reusing native key j under a new id, or by
    // hitting the taken 't'.
    const Case cases[] = {
        {"no key", reg("Ctrl+Alt+Nothing", 0, 22),
         "hotkey Ctrl+Alt+Nothing has no key on this keyboard, so hotkey Ctrl+Alt+K is not registered either"},
        {"same id", reg("Control+Option+j", 'j', 11),
         "hotkey Control+Option+j is already registered by this program, so hotkey Ctrl+Alt+K is not registered "
         "either"},
        {"same native key", reg("Ctrl+Alt+J again", 'j', 33),
         "hotkey Ctrl+Alt+J again is already registered by this program, so hotkey Ctrl+Alt+K is not registered "
         "either"},
        {"taken elsewhere", reg("Ctrl+Alt+T", 't', 44),
         "hotkey Ctrl+Alt+T is already registered by another program, so hotkey Ctrl+Alt+K is not registered "
         "either"},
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
        // Only J was grabbed, so K was never offered to the system.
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
    // The repeat fails, yet the next dispatch reaches the second handler: registration replaces
    // the handler even when it is refused.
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
    // Forgetting id 22 releases its key 'v', while J stays registered.
    forget_hotkeys(registry, {22});
    EXPECT_FALSE(dispatch_hotkey_event(registry, {'v', mods}, HotkeyState::pressed));
    // Id 22 can be registered again, now under 'w'.
    ASSERT_TRUE(register_hotkeys(registry, {reg("Ctrl+Alt+V", 'w', 22)}, record, system.hooks()));
    EXPECT_TRUE(dispatch_hotkey_event(registry, {'w', mods}, HotkeyState::pressed));
    EXPECT_TRUE(dispatch_hotkey_event(registry, {'j', mods}, HotkeyState::pressed));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{22, 11}));
}

// Like reg, but with a name, which is what statuses and set_hotkey_status go by.
HotkeyRegistration named(std::string name, std::string text, std::uint32_t keysym, std::uint32_t id) {
    HotkeyRegistration r = reg(std::move(text), keysym, id);
    r.name = std::move(name);
    return r;
}

// One truth per hotkey: grabbed with its key, the desktop's answer pending, or not served and why.
TEST(HotkeyRegistry, EachHotkeyHasAStatus) {
    FakeSystem system;
    system.taken = {'j'};
    HotkeyRegistry registry;
    // An empty handler is enough when only the statuses are under test.
    auto r = register_hotkeys(registry, {named("show", "Ctrl+Alt+J", 'j', 11), named("quick", "Ctrl+Alt+V", 'v', 22)},
                              {}, system.hooks());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "hotkey Ctrl+Alt+J is already registered by another program, so hotkey Ctrl+Alt+V is not registered "
              "either");
    ASSERT_EQ(registry.statuses.size(), 2u);
    // J is marked taken with no service, and V, which came after the refusal, is marked not_tried.
    EXPECT_EQ(registry.statuses[0].note, HotkeyNote::taken);
    EXPECT_EQ(registry.statuses[0].service, HotkeyService::none);
    EXPECT_EQ(registry.statuses[1].note, HotkeyNote::not_tried);

    FakeSystem free_system;
    HotkeyRegistry grabbed;
    ASSERT_TRUE(register_hotkeys(grabbed, {named("quick", "Ctrl+Alt+V", 'v', 22)}, {}, free_system.hooks()));
    EXPECT_EQ(grabbed.statuses.at(0).service, HotkeyService::key_grab);
    EXPECT_EQ(grabbed.statuses.at(0).key, "Ctrl+Alt+V");
    EXPECT_EQ(grabbed.statuses.at(0).note, HotkeyNote::none);

    HotkeyRegistry desktop;
    NativeHotkeyHooks hooks = free_system.hooks();
    // With the desktop service, success leaves the status pending, with no service, until
    // set_hotkey_status reports the desktop's answer.
    hooks.service = HotkeyService::desktop;
    ASSERT_TRUE(register_hotkeys(desktop, {named("quick", "Ctrl+Alt+V", 'v', 22)}, {}, hooks));
    EXPECT_EQ(desktop.statuses.at(0).service, HotkeyService::none);
    EXPECT_EQ(desktop.statuses.at(0).note, HotkeyNote::pending);
    // Matched by the name "quick", so the existing status is replaced rather than a second one
    // added.
    set_hotkey_status(desktop, {"quick", "Ctrl+Alt+V", HotkeyService::desktop, "Ctrl+Alt+K", HotkeyNote::desktop_key});
    ASSERT_EQ(desktop.statuses.size(), 1u);
    EXPECT_EQ(desktop.statuses[0].key, "Ctrl+Alt+K");
}

// Keys of different services never meet: a desktop's key (a keysym and its modifiers) that has the
// numbers of a key grab's (a keycode and X11's modifier mask) is another key.
TEST(HotkeyRegistry, KeysOfDifferentServicesAreDifferentKeys) {
    HotkeyRegistry registry;
    std::vector<std::uint32_t> seen;
    const auto record = [&](const HotkeyEvent& e) { seen.push_back(e.id); };
    const NativeKey same{0x76, 4};  // Shift+V as a keysym, Ctrl+Insert as an X11 keycode
    // Both hooks map any hotkey to the same numbers and accept every grab; only the service
    // differs.
    const NativeHotkeyHooks grab{[&](const Hotkey&) -> std::optional<NativeKey> { return same; },
                                 [](NativeKey) -> Result<void> { return {}; }};
    NativeHotkeyHooks desktop = grab;
    desktop.service = HotkeyService::desktop;
    ASSERT_TRUE(register_hotkeys(registry, {reg("Shift+V", 'v', 11)}, record, desktop));
    ASSERT_TRUE(register_hotkeys(registry, {reg("Ctrl+Insert", 0xff63, 22)}, record, grab));
    // The service passed to dispatch picks which registration answers, so 11 and 22 are each
    // reached once.
    EXPECT_TRUE(dispatch_hotkey_event(registry, same, HotkeyState::pressed, HotkeyService::desktop));
    EXPECT_TRUE(dispatch_hotkey_event(registry, same, HotkeyState::pressed, HotkeyService::key_grab));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{11, 22}));
}

}  // namespace
}  // namespace fennick::platform
