/*
 * Points WebKit at the extension folder next to the executable, and asks the page's web process to
 * trim its heap. The reply is decoded into WebProcessHeap and passed to the caller's callback.
 */
#include "app/web_process.hpp"

#include <memory>

#include "app/web_process/protocol.hpp"
#include "core/fsutil/fsutil.hpp"

namespace zelv::app {

bool use_web_process_extension(WebKitWebContext* context, const std::filesystem::path& exe_dir) {
  const auto dir = exe_dir / web_process::kFolder;
  std::error_code ec;
  // Without the folder nothing is set and false is returned.
  if (!std::filesystem::is_directory(dir, ec)) return false;
  // A sandboxed web process sees this folder too: WebKit binds it in read-only.
  webkit_web_context_set_web_extensions_directory(context, fsutil::path_string(dir).c_str());
  return true;
}

void trim_web_process(WebKitWebView* view, std::function<void(std::optional<WebProcessHeap>)> done) {
  using Done = std::function<void(std::optional<WebProcessHeap>)>;
  WebKitUserMessage* message = webkit_user_message_new(web_process::kTrimMessage, nullptr);
  webkit_web_view_send_message_to_page(
      view, message, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer p) {
        // The callback was allocated on the heap to travel through gpointer; owning it here frees
        // it once the reply has been handled.
        std::unique_ptr<Done> callback(static_cast<Done*>(p));
        WebKitUserMessage* reply =
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        std::optional<WebProcessHeap> heap;
        GVariant* facts = reply ? webkit_user_message_get_parameters(reply) : nullptr;
        // No reply (the error is discarded) or parameters not of type "(btttu)" leave heap empty;
        // the callback still runs exactly once.
        if (facts && g_variant_is_of_type(facts, G_VARIANT_TYPE("(btttu)"))) {
          gboolean applied = FALSE;
          guint64 trim = 0, mmap = 0, in_use = 0;
          guint trims = 0;
          g_variant_get(facts, "(btttu)", &applied, &trim, &mmap, &in_use, &trims);
          heap = WebProcessHeap{applied != FALSE, trim, mmap, in_use, trims};
        }
        // Released only after the parameters were copied into locals.
        if (reply) g_object_unref(reply);
        (*callback)(heap);
      },
      new Done(std::move(done)));
}

}  // namespace zelv::app
