/* Clicks on KWin's screen through its fake input protocol (open to any client
 * with KWIN_WAYLAND_NO_PERMISSION_CHECKS): moves the pointer to X,Y and
 * presses BUTTON (272 left, 273 right, 274 middle) COUNT times, 40 ms apart.
 *   kwin-click X Y [COUNT [BUTTON]]   (no COUNT: only moves the pointer) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input *fake;

static void add(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                uint32_t version) {
  (void)data;
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3)
    fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3);
}

static void removed(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener listener = {add, removed};

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: kwin-click X Y [COUNT [BUTTON]]\n");
    return 2;
  }
  struct wl_display *display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "kwin-click: no Wayland display\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, NULL);
  wl_display_roundtrip(display);
  if (!fake) {
    fprintf(stderr, "kwin-click: the compositor offers no org_kde_kwin_fake_input (version 3)\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fake, "tray-shells", "clicks on the tray item");
  org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_double(atof(argv[1])),
                                                  wl_fixed_from_double(atof(argv[2])));
  wl_display_roundtrip(display);
  usleep(100000);
  int count = argc > 3 ? atoi(argv[3]) : 0;
  uint32_t button = argc > 4 ? (uint32_t)atoi(argv[4]) : 272;
  for (int i = 0; i < count; i++) {
    org_kde_kwin_fake_input_button(fake, button, 1);
    wl_display_roundtrip(display);
    usleep(40000);
    org_kde_kwin_fake_input_button(fake, button, 0);
    wl_display_roundtrip(display);
    usleep(40000);
  }
  wl_display_disconnect(display);
  return 0;
}
