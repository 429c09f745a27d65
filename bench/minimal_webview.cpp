// The start-up anchor: the least a GTK 3 + WebKitGTK program does to show a small local page. It
// writes the same timings file as the program (ZELV_TIMINGS): "first-view" once the page has drawn
// its first frame (two animation frames after its script ran, as the program's page reports it).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Minimal</title>
<style>body{font-family:sans-serif;margin:24px;background:#1e1f24;color:#e6e6e6}</style></head>
<body><h1>Minimal page</h1><p>A few words, drawn once.</p>
<script>
requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.ready.postMessage('drawn')));
</script></body></html>)html";

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void on_ready(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  static bool noted = false;
  if (noted) return;
  noted = true;
  const char* file = std::getenv("ZELV_TIMINGS");
  if (!file || !*file) return;
  if (FILE* f = std::fopen(file, "a")) {
    std::fprintf(f, "first-view %lld\n", now_ms());
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1220, 800);  // the program's first size
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, "script-message-received::ready", G_CALLBACK(on_ready), nullptr);
  webkit_user_content_manager_register_script_message_handler(ucm, "ready");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  g_object_unref(ucm);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "file:///minimal/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
