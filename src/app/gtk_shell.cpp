/*
 * Builds the program's main window: a frameless GTK window holding a WebKit web view that loads
 * the program's own page from a custom scheme and serves its assets, local files and two upload
 * endpoints. The page talks back on two script message channels. "api" requests are checked on the
 * main thread, answered by the dispatcher on background jobs, and returned through post_to_main.
 * "shell" messages move or maximize the window. The public WindowPort methods do their toolkit
 * work only inside post_to_main, and the file and upload handlers likewise finish their WebKit
 * requests back on the main thread. File drags from other programs are turned into page events,
 * and the desktop's light or dark preference is read from the settings portal over D-Bus.
 */
#include "app/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "app/assets.hpp"
#include "app/commands.hpp"
#include "app/config.hpp"
#include "app/files_scheme.hpp"
#include "app/gobject_ref.hpp"
#include "app/main_thread.hpp"
#include "app/setup.hpp"
#include "app/timings.hpp"
#include "app/web_process.hpp"
#include "controller/tools/background.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/catalog/external_links.hpp"
#include "core/fsutil/fsutil.hpp"
#include "core/json/json.hpp"
#include "core/util/utf8.hpp"
#include "i18n/i18n.hpp"
#include "platform/known_folders.hpp"

namespace zelv::app {

// WebKit's counted types that are not GObjects.
template <>
struct RefOps<WebKitScriptMessageReply> {
  // Each specialisation maps ref and unref to the type's own WebKit functions, so the Ref holders
  // made by share and adopt below can hold script replies, user scripts and application infos.
  static WebKitScriptMessageReply* ref(WebKitScriptMessageReply* p) { return webkit_script_message_reply_ref(p); }
  static void unref(WebKitScriptMessageReply* p) { webkit_script_message_reply_unref(p); }
};
template <>
struct RefOps<WebKitUserScript> {
  static WebKitUserScript* ref(WebKitUserScript* p) { return webkit_user_script_ref(p); }
  static void unref(WebKitUserScript* p) { webkit_user_script_unref(p); }
};
template <>
struct RefOps<WebKitApplicationInfo> {
  static WebKitApplicationInfo* ref(WebKitApplicationInfo* p) { return webkit_application_info_ref(p); }
  static void unref(WebKitApplicationInfo* p) { webkit_application_info_unref(p); }
};

namespace {

// The window toolkit's side of the page's bridge (ui/shell.js), injected before the page's own
// scripts, in the main frame only.
std::string shell_script() {
  // A missing asset yields an empty string, which the constructor still injects as a user script
  // that does nothing.
  auto asset = find_asset("/shell.js");
  return asset ? std::move(asset->bytes) : std::string();
}

// Serialising through the JSON value escapes quotes, backslashes and control characters, so the
// result is a valid JavaScript string literal; the event name win becomes "win", quotes included.
std::string json_string(std::string_view s) { return json::Value(std::string(s)).dump(); }

// Raw `this` is the user data of every signal, timeout and scheme handler, and posted lambdas and
// worker jobs capture it, so the object has to stay alive as long as any of those can still run.
class GtkMainWindow final : public WindowPort {
 public:
  GtkMainWindow(App& app, const RunConfig& cfg, const WindowOptions& options);

  // On the first call only, the view moves from the off-screen holder into the real window and the
  // holder is destroyed; offscreen_ is then null, so later calls just deiconify and present the
  // window.
  void show() override {
    post_to_main([this] {
      if (offscreen_) {
        // Held while it has no container, which would otherwise free it.
        const auto keep = share(view_);
        gtk_container_remove(GTK_CONTAINER(offscreen_), GTK_WIDGET(view_));
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_destroy(offscreen_);
        offscreen_ = nullptr;
      }
      if (iconified_) gtk_window_deiconify(window_);
      gtk_widget_show(GTK_WIDGET(window_));
      gtk_window_present(window_);
    });
  }
  // The text is copied into a std::string because the caller's view may not outlive the posted
  // task; any other command does nothing.
  void command(std::string_view what) override {
    const std::string w(what);
    post_to_main([this, w] {
      if (w == "minimize") {
        gtk_window_iconify(window_);
      } else if (w == "maximize") {
        toggle_maximize();
      } else if (w == "close") {
        // Close builds a delete event and sends it through GTK's own event handling, so it takes
        // the same path as a close from the window manager: on_delete saves the geometry, then
        // hides the window or quits.
        g_autoptr(GdkEvent) ev = gdk_event_new(GDK_DELETE);
        // The event owns a reference to its window and drops it when freed.
        ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window_))));
        ev->any.send_event = TRUE;
        gtk_main_do_event(ev);
      }
    });
  }
  // json_text is spliced in raw, so it must already be valid JSON. For event "win" and text
  // {"focused":false}, the script is window.__zelvDispatch &&
  // window.__zelvDispatch("win",{"focused":false}). The guard makes events sent before the bridge
  // exists do nothing instead of throwing.
  void emit_text(std::string_view event, std::string json_text) override {
    std::string script =
        "window.__zelvDispatch && window.__zelvDispatch(" + json_string(event) + "," + std::move(json_text) + ")";
    post_to_main([this, script = std::move(script)] {
      webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    });
  }
  // The quitting flag is set at once, on the calling thread; saving the geometry and stopping the
  // loop wait for the main thread.
  void quit() override {
    app_.state.quitting = true;
    post_to_main([this] {
      save_geometry();
      gtk_main_quit();
    });
  }
  // No callback is given, so the script's result and any error it throws are discarded.
  void run_script(std::string script) override {
    post_to_main([this, script = std::move(script)] {
      webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    });
  }
  // Blocks the caller until the snapshot callback fulfils the promise, or for at most 15 seconds.
  // The Job is shared, so it stays alive for the callback even after a caller that gave up has
  // returned. If this were called on the main thread, the wait would hold the very loop that must
  // run the callback, and it would return false after the timeout.
  bool save_snapshot(const std::filesystem::path& file) override {
    struct Job {
      std::promise<bool> done;
      std::filesystem::path file;
    };
    auto job = std::make_shared<Job>();
    job->file = file;
    auto answer = job->done.get_future();
    post_to_main([this, job] {
      webkit_web_view_get_snapshot(
          view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
          +[](GObject* source, GAsyncResult* result, gpointer p) {
            // Takes ownership of the heap copy of the shared pointer passed as user data, so it is
            // freed on every path out of the callback.
            std::unique_ptr<std::shared_ptr<Job>> j(static_cast<std::shared_ptr<Job>*>(p));
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            bool ok = false;
            if (surface) {
              // Written aside and renamed, so a reader never sees half a picture.
              auto part = (*j)->file;
              part += ".part";
              ok = cairo_surface_write_to_png(surface, part.c_str()) == CAIRO_STATUS_SUCCESS;
              cairo_surface_destroy(surface);
              std::error_code ec;
              // The rename replaces any picture already at the target path.
              if (ok) std::filesystem::rename(part, (*j)->file, ec);
              ok = ok && !ec;
              // On any failure the partial file is removed; the error-code overloads keep a
              // missing file from throwing. With no surface, nothing is written and the answer is
              // false.
              if (!ok) std::filesystem::remove(part, ec);
            }
            (*j)->done.set_value(ok);
          },
          new std::shared_ptr<Job>(job));
    });
    // A window that never draws does not hold the caller for ever.
    if (answer.wait_for(std::chrono::seconds(15)) != std::future_status::ready) return false;
    return answer.get();
  }
  void set_theme(std::string_view theme) override {
    // The theme is copied into a std::string for the posted task.
    post_to_main([this, t = std::string(theme)] { apply_theme(t); });
  }
  void reload_page() override {
    post_to_main([this] {
      static constexpr std::string_view kReload = "location.reload()";
      webkit_web_view_evaluate_javascript(view_, kReload.data(), static_cast<gssize>(kReload.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    });
  }

 private:
  // Shared by the "maximize" window command and the page's "maximize" shell message.
  void toggle_maximize() {
    if (gtk_window_is_maximized(window_))
      gtk_window_unmaximize(window_);
    else
      gtk_window_maximize(window_);
  }
  // Nothing is written while the window is maximized, iconified or hidden, so window.json in the
  // data folder only ever holds the position and size of a normal, visible window.
  void save_geometry() {
    if (gtk_window_is_maximized(window_) || iconified_ || !gtk_widget_get_visible(GTK_WIDGET(window_))) return;
    WindowFacts f;
    int w = 0, h = 0;
    gtk_window_get_position(window_, &f.x, &f.y);
    gtk_window_get_size(window_, &w, &h);
    f.width = static_cast<unsigned>(w);
    f.height = static_cast<unsigned>(h);
    write_geometry(app_.state.data_dir / "window.json", f);
  }
  // Sends a one-key object as the "win" event; emit_win("focused", true) sends {"focused":true}.
  void emit_win(const char* key, bool value) {
    json::Value v = json::Value::object();
    v[key] = value;
    emit_text("win", json::dump_compact(v));
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* ev, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEventFocus* ev, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer self);
  static gboolean on_api(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
  static void on_shell_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
  static void on_files_scheme(WebKitURISchemeRequest* request, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer self);

  void serve_create_background(WebKitURISchemeRequest* request);
  void serve_record_background(WebKitURISchemeRequest* request);

  // Files dragged in from outside: the four drag events go to the page with the position in device
  // pixels; dropped paths join the dropped set first, so the page may read them back.
  void emit_drag(const char* event, std::optional<std::pair<int, int>> pos, const std::vector<std::string>* paths);
  void handle_drop(const std::vector<std::string>& paths, std::pair<int, int> pos);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext* ctx, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self);
  static void on_drag_data(GtkWidget*, GdkDragContext* ctx, gint x, gint y, GtkSelectionData* data, guint info,
                           guint time, gpointer self);
  // True from the first motion of a file drag until its leave or drop; it picks drag-enter over
  // drag-over.
  bool drag_inside_ = false;
  // The id of the pending delayed leave timeout, or 0 when none is pending.
  guint leave_source_ = 0;
  // The drop position, kept from the drop until the data arrives in on_drag_data.
  std::pair<int, int> drop_pos_{0, 0};

  // The window's and the web view's background and the light or dark variant of the desktop theme.
  // On the main thread.
  void apply_theme(const std::string& theme);

  App& app_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* offscreen_ = nullptr;            // holds the web view until the window is first shown
  GtkCssProvider* background_css_ = nullptr;  // the window's background colour, replaced per theme
  WebKitWebContext* context_ = nullptr;
  // Updated by window state events; it lets show deiconify and save_geometry skip the window.
  bool iconified_ = false;
  bool last_maximized_ = false;
  // Starting at -1, the first configure event always counts as a resize.
  int last_width_ = -1, last_height_ = -1;
  // From the run configuration; it allows WebDriver sessions and the scripted "drop" shell op.
  bool automation_ = false;
};

// An explicit "light" or "dark" never asks the desktop. Any other value asks the portal, a
// blocking D-Bus call of up to 500 ms on the main thread. Channels go from 0–255 to the 0–1 range
// GdkRGBA takes, so 255 becomes 1.0. The dark variant of the desktop theme is chosen only when the
// colour equals kDarkBackground.
void GtkMainWindow::apply_theme(const std::string& theme) {
  const Rgba c = effective_theme(theme, theme == "light" || theme == "dark" ? std::nullopt : desktop_prefers_light());
  const GdkRGBA bg{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
  webkit_web_view_set_background_color(view_, &bg);
  if (GtkSettings* gs = gtk_settings_get_default())
    g_object_set(gs, "gtk-application-prefer-dark-theme", c == kDarkBackground ? TRUE : FALSE, nullptr);
  char rule[96];
  // The longest rule, rgba(255,255,255,1.000), is about 55 characters, so it fits the 96-byte
  // buffer. Loading new data replaces the provider's previous rule.
  std::snprintf(rule, sizeof rule, "window { background-color: rgba(%d,%d,%d,%.3f); }", c.r, c.g, c.b, c.a / 255.0);
  gtk_css_provider_load_from_data(background_css_, rule, -1, nullptr);
}

// Copies the body into GBytes behind a memory stream of known length, then finishes the request.
// With page_headers, the answer also carries the page's content security policy, no-cache and
// nosniff. Callers in void functions write `return finish_with(...)` to end their handler.
void finish_with(WebKitURISchemeRequest* request, guint status, std::string body, const char* mime, bool page_headers) {
  const auto bytes = adopt(g_bytes_new(body.data(), body.size()));
  const auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  const auto owned = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  WebKitURISchemeResponse* response = owned.get();
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  if (mime) webkit_uri_scheme_response_set_content_type(response, mime);
  if (page_headers) {
    // Headers set here replace the content type given above, so it is repeated among them.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (mime) soup_message_headers_append(headers, "Content-Type", mime);
    soup_message_headers_append(headers, "Content-Security-Policy", content_security_policy().c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// The program's icon in every size of its icon set, for the main window and the dialogs: the
// taskbar, Alt+Tab and the window list each take the size they draw.
void set_default_window_icons() {
  const auto ico = find_asset("/assets/app.ico");
  // Without the icon asset, no default icons are set.
  if (!ico) return;
  g_autolist(GdkPixbuf) icons = nullptr;
  for (const IconImage& image : icon_images(ico->bytes)) {
    const auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    // A loader that cannot be made skips only that size.
    if (!loader) continue;
    const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(image.png.data()),
                                                 image.png.size(), nullptr);
    // Closed whatever the write gave: a loader must be closed before it goes.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    // The list owns a reference of its own to each picture.
    if (pixbuf) icons = g_list_append(icons, g_object_ref(pixbuf));
  }
  // When no image decodes, the default icon list is left unchanged. GTK keeps its own references,
  // and g_autolist frees this list and drops its references on return.
  if (icons) gtk_window_set_default_icon_list(icons);
}

GtkMainWindow::GtkMainWindow(App& app, const RunConfig& cfg, const WindowOptions& options)
    : app_(app), automation_(cfg.automation) {
  const auto env = process_env();
  // Stored site data and cache go to separate folders: the first under the data directory, the
  // second in the platform's cache location.
  const std::string data = fsutil::path_string(webview_data_dir(cfg.data_dir));
  const std::string cache = fsutil::path_string(platform::webview_cache_dir(env));
  const auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                             "base-cache-directory", cache.c_str(), nullptr));
  context_ = webkit_web_context_new_with_website_data_manager(manager.get());
  // The smallest of WebKit's cache models, suited to showing one local document.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The web process's heap settings (a missing extension leaves the library's defaults).
  (void)use_web_process_extension(context_, exe_path().parent_path());
  // The disk tool's cache cleanup clears what the web view holds now; its folders go at the next start.
  if (auto ctl = app_.state.controller.get()) {
    // The hook only posts, so the clearing always runs on the main thread, whichever thread
    // triggers it.
    ctl->clear_web_view_data.set([this] {
      post_to_main([this] {
        webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(context_),
                                          WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
      });
    });
  }
  // Both scheme handlers are registered on the context before the view exists, and each gets this
  // window as user data.
  webkit_web_context_register_uri_scheme(context_, std::string(kAppScheme).c_str(), on_app_scheme, this, nullptr);
  webkit_web_context_register_uri_scheme(context_, std::string(kFilesScheme).c_str(), on_files_scheme, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  for (auto scheme : {kAppScheme, kFilesScheme}) {
    const std::string s(scheme);
    // Marked secure and CORS-enabled, so the page served from the app scheme may fetch from the
    // files scheme, which answers with an Access-Control-Allow-Origin header for the app origin.
    webkit_security_manager_register_uri_scheme_as_secure(security, s.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.c_str());
  }
  // Automation is allowed only when configured; each session it starts is wired in
  // on_automation_started.
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  const auto owned_ucm = adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* ucm = owned_ucm.get();
  const std::string shell_js = shell_script();
  const auto script = adopt(webkit_user_script_new(shell_js.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(ucm, script.get());
  // The handler is connected before the registration, and its detail matches the handler name.
  // With reply, on_api can answer later, from a background job.
  g_signal_connect(ucm, "script-message-with-reply-received::api", G_CALLBACK(on_api), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "api", nullptr);
  // The shell channel has no reply; on_shell_message returns nothing to the page.
  g_signal_connect(ucm, "script-message-received::shell", G_CALLBACK(on_shell_message), this);
  webkit_user_content_manager_register_script_message_handler(ucm, "shell");

  // Developer tools come on only when ZELV_DEVTOOLS is set and not empty. The other settings block
  // script-opened windows, file-URL access and swipe navigation.
  const auto settings = adopt(webkit_settings_new_with_settings(
      "enable-developer-extras", platform::env("ZELV_DEVTOOLS").empty() ? FALSE : TRUE,
      "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "enable-back-forward-navigation-gestures", FALSE, nullptr));
  // WebKit's automation sessions can only drive a view created with is-controlled-by-automation
  // set.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm,
                                       "settings", settings.get(), "is-controlled-by-automation",
                                       automation_ ? TRUE : FALSE, nullptr));
  // decide-policy keeps every navigation except the program's own page out of the view; the four
  // drag signals route file drags from other programs.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);

  // Set before any window exists, so the main window and later dialogs all pick up the defaults.
  set_default_window_icons();
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, std::string(kProductName).c_str());
  // The window has no system title bar; the page moves it through the "drag" shell op and
  // maximizes it through "maximize".
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_skip_taskbar_hint(window_, options.skip_taskbar);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(window_, static_cast<int>(options.geometry.width),
                              static_cast<int>(options.geometry.height));
  // The provider sits at application priority on the window's style context; apply_theme replaces
  // its rule on each theme change.
  background_css_ = gtk_css_provider_new();
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(background_css_),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Applied before the first show, so the window's first frame already has the theme's background.
  apply_theme(options.theme);
  bool placed = false;
  if (options.geometry.position) {
    std::vector<MonitorRect> monitors;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
      GdkRectangle r;
      gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
      monitors.push_back({double(r.x), double(r.y), double(r.width), double(r.height), 1});
    }
    const auto [x, y] = *options.geometry.position;
    // A saved position is used only when fits_monitor accepts it against the current monitors;
    // otherwise the window is centred.
    if (fits_monitor(monitors, x, y)) {
      gtk_window_move(window_, static_cast<int>(x), static_cast<int>(y));
      placed = true;
    }
  }
  if (!placed) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  // Until the window is first shown, the web view lives in an off-screen window: a view that is not
  // mapped gets no animation frames, and the page reports itself ready only after drawing its first
  // view, which is what shows the window.
  offscreen_ = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(offscreen_), static_cast<int>(options.geometry.width),
                              static_cast<int>(options.geometry.height));
  gtk_container_add(GTK_CONTAINER(offscreen_), GTK_WIDGET(view_));
  // Showing the off-screen holder maps the view, so the page renders and can report itself ready
  // while the real window is still hidden.
  gtk_widget_show_all(offscreen_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
  // Realizing creates the GdkWindow now, so the "close" command finds a window to target even
  // before the first show.
  gtk_widget_realize(GTK_WIDGET(window_));
  // The page loads last, after every scheme, message handler and signal is in place.
  webkit_web_view_load_uri(view_, std::string(kEntryUrl).c_str());
}

namespace {
// A drag that carries files from another program (the page's own drags stay the web view's).
bool is_file_drag(GdkDragContext* ctx) {
  // A source widget means the drag started inside this process, such as one of the page's own
  // drags, which is left to the web view.
  if (gtk_drag_get_source_widget(ctx)) return false;
  for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next)
    if (gdk_atom_intern_static_string("text/uri-list") == GDK_POINTER_TO_ATOM(t->data)) return true;
  return false;
}
}  // namespace

// Positions are scaled to device pixels: at scale factor 2, (100, 40) is sent as (200, 80). The
// leave event carries neither a position nor paths.
void GtkMainWindow::emit_drag(const char* event, std::optional<std::pair<int, int>> pos,
                              const std::vector<std::string>* paths) {
  json::Value v = json::Value::object();
  if (paths) v["paths"] = json::string_array(*paths);
  if (pos) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
    v["position"] = {{"x", pos->first * scale}, {"y", pos->second * scale}};
  }
  emit_text(event, json::dump_compact(v));
}

// Paths join the dropped set before the event goes out, so the files scheme already allows them
// when the page asks for them. Both the toolkit's drop and the scripted automation drop end here.
void GtkMainWindow::handle_drop(const std::vector<std::string>& paths, std::pair<int, int> pos) {
  for (const auto& p : paths) app_.state.add_dropped(p);
  drag_inside_ = false;
  emit_drag("drag-drop", pos, &paths);
}

// Any motion cancels a pending delayed leave, so the page sees no leave for a pointer that came
// straight back. Non-file drags return FALSE and keep WebKit's own handling. For file drags, TRUE
// claims the drop target and offers a copy.
gboolean GtkMainWindow::on_drag_motion(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer p) {
  auto* self = static_cast<GtkMainWindow*>(p);
  if (!is_file_drag(ctx)) return FALSE;
  if (self->leave_source_) {
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  self->emit_drag(self->drag_inside_ ? "drag-over" : "drag-enter", std::pair{x, y}, nullptr);
  self->drag_inside_ = true;
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  return TRUE;
}

void GtkMainWindow::on_drag_leave(GtkWidget* w, GdkDragContext* ctx, guint, gpointer p) {
  auto* self = static_cast<GtkMainWindow*>(p);
  if (!is_file_drag(ctx)) return;
  // Stopping the emission keeps the web view's own drag handling from seeing the leave.
  g_signal_stop_emission_by_name(w, "drag-leave");
  // GTK reports a leave right before every drop: the leave is sent only when no drop follows.
  if (!self->leave_source_)
    self->leave_source_ = g_timeout_add(
        50,
        +[](gpointer q) -> gboolean {
          auto* me = static_cast<GtkMainWindow*>(q);
          me->leave_source_ = 0;
          if (me->drag_inside_) {
            me->drag_inside_ = false;
            me->emit_drag("drag-leave", std::nullopt, nullptr);
          }
          return G_SOURCE_REMOVE;
        },
        self);
}

// The drop only cancels a pending leave, stores the position and asks for the uri-list; the paths
// and the drag-drop event come in on_drag_data.
gboolean GtkMainWindow::on_drag_drop(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, gpointer p) {
  auto* self = static_cast<GtkMainWindow*>(p);
  if (!is_file_drag(ctx)) return FALSE;
  if (self->leave_source_) {
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  self->drop_pos_ = {x, y};
  gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void GtkMainWindow::on_drag_data(GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                                 guint time, gpointer p) {
  auto* self = static_cast<GtkMainWindow*>(p);
  if (!is_file_drag(ctx)) return;
  // Stopping the emission keeps the web view from also handling the dropped data.
  g_signal_stop_emission_by_name(w, "drag-data-received");
  std::vector<std::string> paths;
  g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
  for (gchar** u = uris; u && *u; ++u) {
    // URIs that are not local file URIs give null and are skipped; the rest become paths in lossy
    // UTF-8.
    g_autofree gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path) paths.push_back(util::utf8_lossy(path));
  }
  // The drop is reported as a success only if at least one path was read, and never as a move.
  // handle_drop still runs on an empty list, so the page gets a drag-drop with no paths and the
  // inside flag resets.
  gtk_drag_finish(ctx, !paths.empty(), FALSE, time);
  self->handle_drop(paths, self->drop_pos_);
}

// Always returns TRUE, so GTK never destroys the window itself. The geometry is saved before the
// hide, because save_geometry skips hidden windows.
gboolean GtkMainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<GtkMainWindow*>(p);
  self->save_geometry();
  if (hide_on_close(self->app_)) {
    gtk_widget_hide(GTK_WIDGET(self->window_));
    return TRUE;
  }
  self->app_.state.quitting = true;
  gtk_main_quit();
  return TRUE;
}

// The page hears about maximizing only when that bit changed; the iconified flag is tracked on
// every event. FALSE lets GTK's default handling go on.
gboolean GtkMainWindow::on_state(GtkWidget*, GdkEventWindowState* ev, gpointer p) {
  auto* self = static_cast<GtkMainWindow*>(p);
  self->iconified_ = (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  const bool maximized = (ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (ev->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) self->emit_win("maximized", maximized);
  self->last_maximized_ = maximized;
  return FALSE;
}

gboolean GtkMainWindow::on_configure(GtkWidget*, GdkEventConfigure* ev, gpointer p) {
  auto* self = static_cast<GtkMainWindow*>(p);
  // The size seen last is compared, so only the first configure event with a new size, such as
  // 1200 against the initial -1, reports the maximized state again.
  if (ev->width == self->last_width_ && ev->height == self->last_height_) return FALSE;  // a move
  self->last_width_ = ev->width;
  self->last_height_ = ev->height;
  self->emit_win("maximized", gtk_window_is_maximized(self->window_));
  return FALSE;
}

// Focus-in and focus-out share this handler; ev->in tells them apart.
gboolean GtkMainWindow::on_focus(GtkWidget*, GdkEventFocus* ev, gpointer p) {
  static_cast<GtkMainWindow*>(p)->emit_win("focused", ev->in != 0);
  return FALSE;
}

// Responses are left to WebKit. A navigation action to the program's own page is allowed. Every
// other navigation and every new-window request is ignored, including a new window for an app URL,
// because only navigation actions take the allow branch.
gboolean GtkMainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t,
                                         gpointer p) {
  auto* self = static_cast<GtkMainWindow*>(p);
  if (t == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  if (t == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_url(url)) {
    webkit_policy_decision_use(d);
    return TRUE;
  }
  // Nothing else loads in the web view. A link the user opens in a new window, or with a modifier,
  // goes to the browser when it passes the same allow-list as the page's openExternal.
  const bool user_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                         webkit_navigation_action_is_user_gesture(action);
  // Only a user's own link click that passes the allow-list opens in the browser, and only while a
  // controller exists.
  if (user_link && controller::is_external_allowed(url))
    if (auto ctl = self->app_.state.controller.get()) ctl->host().open_url(url);
  webkit_policy_decision_ignore(d);
  return TRUE;
}

// Messages count only while the web view shows the program's own page.
bool from_own_page(WebKitWebView* view) {
  // A view with no URI yet, before its first load, counts as not the program's page.
  const char* uri = webkit_web_view_get_uri(view);
  return uri && is_app_url(uri);
}

// Returns TRUE on every path, which tells WebKit the reply is handled here. A wrong page,
// unparsable JSON, a request that parse_api_request rejects, or a missing dispatcher are each
// answered at once with an error message.
gboolean GtkMainWindow::on_api(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer p) {
  auto* self = static_cast<GtkMainWindow*>(p);
  if (!from_own_page(self->view_)) {
    webkit_script_message_reply_return_error_message(reply, "not the program's page");
    return TRUE;
  }
  g_autofree char* text = jsc_value_to_json(value, 0);
  auto parsed = json::parse(text ? text : "null");
  auto req =
      parsed ? parse_api_request(*parsed)
             : std::expected<ApiRequest, std::string>(std::unexpected(std::string("invalid args for command `api`")));
  if (!req || !self->app_.dispatcher) {
    webkit_script_message_reply_return_error_message(reply, req ? "controller" : req.error().c_str());
    return TRUE;
  }
  note_request(req->method);
  // Taking references keeps the reply and the page's script context alive after this handler
  // returns, until the posted answer uses them.
  auto held_reply = share(reply);
  auto ctx = share(jsc_value_get_context(value));
  // One job per request, so a slow method never holds up the others or the window.
  controller::background().spawn("page request", [dispatcher = self->app_.dispatcher, req = std::move(*req),
                                                  reply = std::move(held_reply), ctx = std::move(ctx)]() mutable {
    // Large answers (the catalog) come as text written straight from their data.
    auto answer = dispatcher->api_text(req.method, std::move(req.args));
    // A successful answer is JSON text, turned into a value in the page's own context; an error's
    // text becomes the rejection message.
    const bool ok = answer.has_value();
    std::string out = ok ? std::move(*answer) : answer.error();
    // The references go with the answer, so the last ones are dropped on the main thread.
    post_to_main([reply = std::move(reply), ctx = std::move(ctx), ok, out = std::move(out)] {
      if (ok) {
        const auto v = adopt(jsc_value_new_from_json(ctx.get(), out.c_str()));
        webkit_script_message_reply_return_value(reply.get(), v.get());
      } else {
        webkit_script_message_reply_return_error_message(reply.get(), out.c_str());
      }
    });
  });
  return TRUE;
}

void GtkMainWindow::on_shell_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer p) {
  auto* self = static_cast<GtkMainWindow*>(p);
  if (!from_own_page(self->view_)) return;
  g_autofree char* text = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
  auto msg = json::parse(text ? text : "null");
  // Anything unparsable, not an object, or lacking a string "op" is ignored silently; so are
  // unknown ops.
  if (!msg || !msg->is_object() || !msg->contains("op") || !(*msg)["op"].is_string()) return;
  const std::string op = (*msg)["op"].get<std::string>();
  if (op == "maximize") {
    self->toggle_maximize();
  } else if (op == "drop" && self->automation_) {
    // Native drags cannot be scripted on a virtual display: a WebDriver session feeds the same
    // drop handler the toolkit's drop reaches.
    std::vector<std::string> paths;
    if (msg->contains("paths") && (*msg)["paths"].is_array())
      for (const auto& v : (*msg)["paths"])
        if (v.is_string()) paths.push_back(v.get<std::string>());
    // Missing coordinates default to 0.
    const int x = msg->value("x", 0), y = msg->value("y", 0);
    self->handle_drop(paths, {x, y});
  } else if (op == "drag") {
    // Starts a window-manager move with button 1 at the pointer's current screen position. Nothing
    // happens when no display, seat or pointer is found.
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(self->window_, 1, x, y, GDK_CURRENT_TIME);
  }
}

void GtkMainWindow::on_app_scheme(WebKitURISchemeRequest* request, gpointer p) {
  auto* self = static_cast<GtkMainWindow*>(p);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string_view method =
      webkit_uri_scheme_request_get_http_method(request) ? webkit_uri_scheme_request_get_http_method(request) : "GET";
  const std::string_view host_path = path ? path : "/";
  if (host_path == "/create_background") {
    // The two upload endpoints accept only POST; any other method gets 405.
    if (method != "POST") return finish_with(request, 405, "expected bytes", "text/plain; charset=utf-8", true);
    return self->serve_create_background(request);
  }
  if (host_path == "/record_background") {
    if (method != "POST") return finish_with(request, 405, "expected bytes", "text/plain; charset=utf-8", true);
    return self->serve_record_background(request);
  }
  // The page's own files live under zelvora://app/ only.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !is_app_url(uri)) return finish_with(request, 404, "not found", "text/plain", true);
  // The root path serves index.html; any other path is looked up as given.
  auto asset = find_asset(host_path == "/" ? "/index.html" : host_path);
  if (!asset) return finish_with(request, 404, "not found", "text/plain", true);
  finish_with(request, 200, std::move(asset->bytes), std::string(asset->mime).c_str(), true);
}

void GtkMainWindow::on_files_scheme(WebKitURISchemeRequest* request, gpointer p) {
  auto* self = static_cast<GtkMainWindow*>(p);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<std::filesystem::path> library;
  // The library folder is read on the main thread and handed to the job by value; the job still
  // reaches the dropped set through the raw self pointer.
  if (auto ctl = self->app_.state.controller.get()) library = ctl->library_dir;
  // Each request on a job of its own: a slow disk never holds up the window.
  controller::background().spawn("file request", [self, held = share(request), uri = std::string(uri ? uri : ""),
                                                  library]() mutable {
    const auto answer = route_files_request(
        uri, library, [self](const std::string& path) { return self->app_.state.was_dropped(path); });
    Ref<GFileInputStream> stream;
    goffset size = 0;
    // Only a 200 from the route opens the file. Any other status, or a file that cannot be opened,
    // reaches the page as a 404 with kNotFoundBody and no content type. The size stays 0 when it
    // cannot be queried.
    if (answer.status == 200) {
      const auto file = adopt(g_file_new_for_path(answer.file.c_str()));
      stream = adopt(g_file_read(file.get(), nullptr, nullptr));
      const auto info =
          stream ? adopt(g_file_input_stream_query_info(stream.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr))
                 : Ref<GFileInfo>();
      if (info) size = g_file_info_get_size(info.get());
    }
    post_to_main([held = std::move(held), stream = std::move(stream), size, type = answer.content_type] {
      WebKitURISchemeRequest* request = held.get();
      if (!stream) {
        finish_with(request, 404, std::string(kNotFoundBody), nullptr, false);
      } else {
        const auto owned = adopt(webkit_uri_scheme_response_new(G_INPUT_STREAM(stream.get()), size));
        WebKitURISchemeResponse* response = owned.get();
        webkit_uri_scheme_response_set_status(response, 200, nullptr);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", type.c_str());
        // Only the program's page reads these files by script (dropped files); nothing else may.
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
        // Answers may be cached for an hour.
        soup_message_headers_append(headers, "Cache-Control", "max-age=3600");
        webkit_uri_scheme_response_set_content_type(response, type.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
      }
    });
  });
}

// Copies a request body into `file` chunk by chunk, never holding it whole, and releases the body.
bool receive_body(Ref<GInputStream> body, BodyFile& file) {
  std::string chunk(1 << 16, '\0');
  bool ok = true;
  for (;;) {
    const gssize n = g_input_stream_read(body.get(), chunk.data(), chunk.size(), nullptr, nullptr);
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!file.append(std::string_view(chunk.data(), static_cast<std::size_t>(n)))) {
      ok = false;
      break;
    }
  }
  body = {};
  return file.finish() && ok;
}

// Gives nullopt both when there are no headers and when the named header is absent.
std::optional<std::string_view> header_of(SoupMessageHeaders* headers, const char* name) {
  const char* raw = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return raw ? std::optional<std::string_view>(raw) : std::nullopt;
}

// The x-name header is decoded, whether present or not; a request with no body is answered 400 at
// once.
void GtkMainWindow::serve_create_background(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* raw = headers ? soup_message_headers_get_one(headers, "x-name") : nullptr;
  std::string name = decode_x_name(raw ? std::optional<std::string_view>(raw) : std::nullopt);
  auto body = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!body) return finish_with(request, 400, "expected bytes", "text/plain; charset=utf-8", true);
  auto ctl = app_.state.controller.get();
  const auto dir = app_.state.data_dir / "downloads";
  // The body is copied to a file of its own on a worker, chunk by chunk, never held whole.
  controller::background().spawn(
      "background upload", [held = share(request), body = std::move(body), ctl, dir, name = std::move(name)]() mutable {
        BodyFile file(dir);
        // The clip lies in the downloads folder: the disk cleanup must leave it while it comes in.
        auto in_use = ctl ? ctl->in_use.mark(file.path()) : controller::InUseFiles::Mark();
        const bool ok = receive_body(std::move(body), file);
        guint status = 200;
        std::string out;
        // Any receive failure is a 413; its message is the too-large text only when the size limit
        // was hit, and otherwise "expected bytes". Without a controller the answer is still a 200,
        // with a JSON body whose ok is false.
        if (!ok) {
          status = 413;
          out = file.too_large() ? i18n::tr(kTooLargeText) : std::string("expected bytes");
        } else if (!ctl) {
          out = json::dump_compact(json::Value{{"ok", false}, {"error", i18n::tr("Внутренняя ошибка программы")}});
        } else {
          out = json::dump_compact(controller::create_background_task(*ctl, file.path(), name));
        }
        post_to_main([held = std::move(held), status, out = std::move(out)] {
          finish_with(held.get(), status, out, status == 200 ? "application/json" : "text/plain; charset=utf-8", true);
        });
      });
}

// The clip recorded by the back end where the web view cannot record: the page's file comes as
// the body, the settings as headers, and the clip goes back as the answer's bytes.
void GtkMainWindow::serve_record_background(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const auto ask =
      parse_record_headers(header_of(headers, "x-seconds"), header_of(headers, "x-zoom"), header_of(headers, "x-kind"));
  auto body = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!body) return finish_with(request, 400, "expected bytes", "text/plain; charset=utf-8", true);
  auto ctl = app_.state.controller.get();
  const auto dir = app_.state.data_dir / "downloads";
  controller::background().spawn(
      "background recording", [held = share(request), body = std::move(body), ctl, dir, ask]() mutable {
        BodyFile file(dir);
        auto in_use = ctl ? ctl->in_use.mark(file.path()) : controller::InUseFiles::Mark();
        const bool ok = receive_body(std::move(body), file);
        guint status = 200;
        std::string out;
        Ref<GFileInputStream> clip_stream;
        goffset clip_size = 0;
        if (!ok) {
          status = 413;
          out = file.too_large() ? i18n::tr(kTooLargeText) : std::string("expected bytes");
        } else if (!ctl) {
          status = 500;
          out = i18n::tr("Внутренняя ошибка программы");
        } else {
          // The clip goes next to the upload, named as its path with .webm added, and is marked in
          // use while it is recorded.
          const std::filesystem::path clip = file.path().string() + ".webm";
          auto clip_mark = ctl->in_use.mark(clip);
          if (auto made = controller::record_background(*ctl, file.path(), ask, clip); !made) {
            // A cancelled recording is a 409; any other recording error is a 422.
            status = made.error().kind == fsutil::FsErrorKind::Cancelled ? 409 : 422;
            out = made.error().text;
          } else {
            const auto f = adopt(g_file_new_for_path(clip.c_str()));
            clip_stream = adopt(g_file_read(f.get(), nullptr, nullptr));
            std::error_code ec;
            if (clip_stream) clip_size = static_cast<goffset>(std::filesystem::file_size(clip, ec));
            // A size that cannot be read drops the stream, so the page gets a 422 rather than an
            // answer with a wrong length.
            if (ec) clip_stream = {};
            if (!clip_stream) {
              status = 422;
              out = i18n::tr("Запись не получилась — попробуй ещё раз");
            }
          }
          // The open stream keeps the clip's bytes; its name goes now.
          std::error_code ec;
          std::filesystem::remove(clip, ec);
        }
        post_to_main([held = std::move(held), status, out = std::move(out), clip_stream = std::move(clip_stream),
                      clip_size] {
          // On success the clip streams back as video/webm, without the page headers; every
          // failure is plain text through finish_with.
          if (clip_stream) {
            const auto response = adopt(webkit_uri_scheme_response_new(G_INPUT_STREAM(clip_stream.get()), clip_size));
            webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
            webkit_uri_scheme_response_set_content_type(response.get(), "video/webm");
            webkit_uri_scheme_request_finish_with_response(held.get(), response.get());
          } else {
            finish_with(held.get(), status, out, "text/plain; charset=utf-8", true);
          }
        });
      });
}

// Each WebDriver session gets the program's name and a version, and every view it asks for is the
// existing main view, so the session drives the program's own page.
void GtkMainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer p) {
  const auto owned = adopt(webkit_application_info_new());
  WebKitApplicationInfo* info = owned.get();
  webkit_application_info_set_name(info, std::string(kProductName).c_str());
  webkit_application_info_set_version(info, 2, 2, 2);
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), p);
}

WebKitWebView* GtkMainWindow::on_automation_view(WebKitAutomationSession*, gpointer p) {
  return static_cast<GtkMainWindow*>(p)->view_;
}

}  // namespace

// Asks the settings portal on the session bus for the appearance color-scheme, waiting at most 500
// ms. No bus, no portal or a failed call gives nullopt.
std::optional<bool> desktop_prefers_light() {
  const auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return std::nullopt;
  const auto reply = adopt(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
      "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 500, nullptr, nullptr));
  if (!reply) return std::nullopt;
  std::optional<bool> out;
  GVariant* got = nullptr;
  g_variant_get(reply.get(), "(v)", &got);
  auto v = adopt(got);
  // The portal wraps the value once more in older versions.
  while (v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_VARIANT)) v = adopt(g_variant_get_variant(v.get()));
  if (v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32)) {
    const guint32 scheme = g_variant_get_uint32(v.get());
    // A value of 1 (a preference for dark) gives false and 2 (a preference for light) gives true;
    // any other value, 0 included, leaves the answer empty.
    if (scheme == 1) out = false;
    if (scheme == 2) out = true;
  }
  return out;
}

void create_main_window(App& app, const RunConfig& cfg, const WindowOptions& options) {
  // The constructor calls GTK and WebKit directly, so this has to run on the thread that runs the
  // main loop.
  app.window = std::make_shared<GtkMainWindow>(app, cfg, options);
}

}  // namespace zelv::app
