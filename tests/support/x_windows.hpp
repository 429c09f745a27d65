#pragma once
// The top-level windows of the virtual display as its window manager lists them, for the e2e tests
// (which link xcb): which a process shows, what they show, and closing them as the user does.
#include <xcb/xcb.h>

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "support/e2e_app.hpp"
#include "support/media_files.hpp"

namespace zelv::test {

// The windows of the virtual display as its window manager lists them.
class XWindows {
 public:
  XWindows() : c_(xcb_connect(e2e_display().c_str(), nullptr)) {}
  ~XWindows() { xcb_disconnect(c_); }
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;
  bool ok() const { return xcb_connection_has_error(c_) == 0; }

  // The top-level windows shown for the process `pid`.
  std::vector<xcb_window_t> of(pid_t pid) {
    std::vector<xcb_window_t> out;
    for (std::uint32_t w : property(root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))
      if (property(w, "_NET_WM_PID", XCB_ATOM_CARDINAL) == std::vector<std::uint32_t>{static_cast<std::uint32_t>(pid)})
        out.push_back(w);
    return out;
  }
  // The window's content as the display shows it, written as a PNG file; false when it cannot be
  // read or shows one colour only (not drawn yet).
  bool picture(xcb_window_t w, const std::filesystem::path& png) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    if (!g) return false;
    const int width = g->width, height = g->height;
    std::free(g);
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(c_,
                            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, static_cast<std::uint16_t>(width),
                                          static_cast<std::uint16_t>(height), ~0u),
                            nullptr);
    if (!image) return false;
    // 32 bits a pixel, blue first, as the virtual display keeps its 24- and 32-bit windows.
    const std::uint8_t* px = xcb_get_image_data(image);
    const auto size = static_cast<std::size_t>(width) * height * 4;
    bool drawn = false;
    if (static_cast<std::size_t>(xcb_get_image_data_length(image)) >= size)
      for (std::size_t i = 4; i < size && !drawn; i += 4) drawn = std::memcmp(px, px + i, 3) != 0;
    if (drawn)
      write_png(png, width, height, [&](int, int x, int y) {
        const std::uint8_t* p = px + (static_cast<std::size_t>(y) * width + x) * 4;
        return Rgb{p[2], p[1], p[0]};
      });
    std::free(image);
    return drawn;
  }
  // Asks the window manager to close the window, as the user's click on its close button does.
  void close(xcb_window_t w) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = atom("_NET_CLOSE_WINDOW");
    e.data.data32[0] = XCB_CURRENT_TIME;
    e.data.data32[1] = 2;  // from a pager, as a user's action
    xcb_send_event(c_, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
  }

 private:
  xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
  }
  std::vector<std::uint32_t> property(xcb_window_t w, const char* name, xcb_atom_t type) {
    std::vector<std::uint32_t> out;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, atom(name), type, 0, 1024), nullptr);
    if (r && r->format == 32) {
      const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
  }
  xcb_connection_t* c_;
};

}  // namespace zelv::test
