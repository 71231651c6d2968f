// Presses key combinations through kwin's own input path, as a keyboard would: the compositor's
// fake-input protocol (kwin offers it to any client when started with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1). Each argument is one combination of evdev key codes joined
// by "+" ("29+56+36" is Ctrl+Alt+J), pressed in order and released in reverse.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fake;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, version < 4 ? version : 4);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

int main(int argc, char** argv) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "fake_keys: no Wayland display\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
    wl_display_roundtrip(display);
    if (!fake || wl_proxy_get_version((struct wl_proxy*)fake) < 4) {
        fprintf(stderr, "fake_keys: the compositor offers no fake keyboard\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake, "fennick-e2e", "presses the hotkeys under test");
    for (int a = 1; a < argc; ++a) {
        unsigned keys[8];
        int n = 0;
        for (const char* p = argv[a]; *p && n < 8; p += *p == '+') {
            char* end;
            keys[n++] = (unsigned)strtoul(p, &end, 10);
            if (end == p) {
                fprintf(stderr, "fake_keys: %s is not a combination of key codes\n", argv[a]);
                return 2;
            }
            p = end;
        }
        for (int i = 0; i < n; ++i) org_kde_kwin_fake_input_keyboard_key(fake, keys[i], 1);
        wl_display_roundtrip(display);
        for (int i = n - 1; i >= 0; --i) org_kde_kwin_fake_input_keyboard_key(fake, keys[i], 0);
        wl_display_roundtrip(display);
    }
    wl_display_disconnect(display);
    return 0;
}
