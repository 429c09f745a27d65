// Loaded by WebKit into the web process (never linked into the program): glibc's heap settings for
// that process alone, so the programs the window starts (Steam, the game) keep their own defaults.
//
// The web engine's painting and compositing threads free large buffers in bursts. With glibc's
// default sliding thresholds, those buffers end up inside long-lived thread arenas and their pages
// stay resident once freed; fixed thresholds send large blocks to their own mappings (returned when
// freed) and let freed arena tops go back at once. A slow timer returns what was freed inside the
// arenas once the page has let go of a burst of memory.
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cstddef>

#include "app/web_process/protocol.hpp"

namespace {

using namespace zelv::app::web_process;

struct Heap {
  bool applied = false;
  std::size_t peak_in_use = 0;  // the most in use since the last trim
  guint trims = 0;
};
Heap heap;

std::size_t in_use() { return mallinfo2().uordblks; }

void trim() {
  malloc_trim(0);
  heap.peak_in_use = in_use();
  ++heap.trims;
}

// Trims when the heap has shrunk by a burst since its last peak: what the engine freed is returned,
// while a steady heap costs one look every few seconds.
gboolean on_tick(gpointer) {
  const std::size_t now = in_use();
  heap.peak_in_use = std::max(heap.peak_in_use, now);
  if (heap.peak_in_use - now >= kTrimAfterFreeing) trim();
  return G_SOURCE_CONTINUE;
}

gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kTrimMessage) != 0) return FALSE;
  trim();
  GVariant* facts = g_variant_new("(btttu)", heap.applied, static_cast<guint64>(kTrimThreshold),
                                  static_cast<guint64>(kMmapThreshold), static_cast<guint64>(in_use()), heap.trims);
  webkit_user_message_send_reply(message, webkit_user_message_new(kTrimMessage, facts));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  heap.applied = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold)) == 1 &&
                 mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold)) == 1;
  heap.peak_in_use = in_use();
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_timeout_add_seconds_full(G_PRIORITY_LOW, kTrimTickSeconds, on_tick, nullptr, nullptr);
}
