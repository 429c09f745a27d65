#include "app/gtk_tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <memory>
#include <string>
#include <vector>

#include "app/assets.hpp"
#include "app/config.hpp"
#include "app/gobject_ref.hpp"
#include "app/main_thread.hpp"
#include "app/tray.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "core/fsutil/fsutil.hpp"

namespace zelv::app {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kIconName = "zelvora-tray";

// The icon library watches the watcher's name and asks for the session bus at the same time, and makes
// its link to the watcher only when the name appears. When the name shows up first (a busy machine,
// a watcher already there) it has no bus yet, makes no link and never registers; only a new icon
// object starts over. An icon that has no link after this long is made again, a few times at most.
// The failed one keeps a reference to itself and so stays, with its objects on the bus: the new one
// takes another name.
constexpr guint kFirstCheckSeconds = 3;
constexpr int kMaxRemakes = 5;

struct ItemData {
  App* app;
  std::string id;
};

class GtkTray final : public TrayPort {
 public:
  GtkTray(App& app, std::filesystem::path icon_dir) : app_(app), icon_dir_(std::move(icon_dir)) {
    if (auto icon = find_asset("/assets/tray.png")) {
      std::error_code ec;
      std::filesystem::create_directories(icon_dir_, ec);
      (void)fsutil::write_atomic(icon_dir_ / (std::string(kIconName) + ".png"), icon->bytes);
    }
    title_ = std::string(kProductName);
  }

  void set_menu(std::vector<TrayItem> items) override {
    post_to_main([this, items = std::move(items)]() mutable {
      items_ = std::move(items);
      if (indicator_.get()) put_menu();
    });
  }
  void set_tooltip(std::string text) override {
    post_to_main([this, text = std::move(text)]() mutable {
      title_ = std::move(text);
      if (indicator_.get()) app_indicator_set_title(indicator_.get(), title_.c_str());
    });
  }

  // Whether a host draws the icons; the icon is made at the first yes.
  void set_host(bool yes) {
    host_ = yes;
    if (yes && !indicator_) make_indicator();
    if (yes && !linked_) watch_link();
    update_shown();
  }

 private:
  void make_indicator() {
    const std::string id = remakes_ == 0 ? "main" : "main" + std::to_string(remakes_ + 1);
    indicator_ = adopt(app_indicator_new_with_path(id.c_str(), kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                   fsutil::path_string(icon_dir_).c_str()));
    app_indicator_set_title(indicator_.get(), title_.c_str());
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    g_signal_connect(indicator_.get(), APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                     G_CALLBACK(+[](AppIndicator*, gboolean yes, gpointer p) {
                       auto* self = static_cast<GtkTray*>(p);
                       self->linked_ = yes != FALSE;
                       self->update_shown();
                     }),
                     this);
    if (!items_.empty()) put_menu();
  }

  // Lets go of the icon object and makes a new one with the same title and menu.
  void remake_indicator() {
    g_signal_handlers_disconnect_by_data(indicator_.get(), this);
    // Hidden, should it ever reach a watcher after all.
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
    indicator_ = {};
    linked_ = false;
    make_indicator();
  }

  // Checks a while later that the icon object reached the watcher, and makes it again if not.
  void watch_link() {
    if (link_check_) return;
    link_check_ = g_timeout_add_seconds(
        kFirstCheckSeconds << remakes_,
        +[](gpointer p) -> gboolean {
          auto* self = static_cast<GtkTray*>(p);
          self->link_check_ = 0;
          self->check_link();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  void check_link() {
    if (!host_ || linked_ || !indicator_) return;
    // Set once the object has its link to the watcher (registering may still be on its way).
    gboolean has_link = FALSE;
    g_object_get(indicator_.get(), "connected", &has_link, nullptr);
    if (!has_link) {
      if (remakes_ >= kMaxRemakes) return;
      ++remakes_;
      remake_indicator();
    }
    watch_link();
  }

  // The icon is shown while a host draws the icons and the icon is registered with the watcher.
  void update_shown() {
    const bool yes = host_ && linked_;
    const bool was = app_.tray_shown.exchange(yes);
    // A window hidden to the tray must not become unreachable when the tray goes.
    if (was && !yes && !app_.state.quitting) show_main_window(app_);
  }

  void put_menu() {
    GtkWidget* open = nullptr;
    GtkWidget* menu = build(items_, &open);
    gtk_widget_show_all(menu);
    // The icon takes the new menu (it was floating) and lets go of the old one.
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu));
    // A middle click on the icon opens the window (the host opens the menu on the other clicks).
    if (open) app_indicator_set_secondary_activate_target(indicator_.get(), open);
    // A click the host sent just before this rebuild reaches the old menu's item a moment later, and
    // acts only if that item still exists: the replaced menu is kept until the next rebuild.
    replaced_ = std::move(shown_menu_);
    shown_menu_ = share(menu);
  }

  GtkWidget* build(const std::vector<TrayItem>& items, GtkWidget** open) {
    GtkWidget* menu = gtk_menu_new();
    for (const TrayItem& item : items) {
      GtkWidget* w = nullptr;
      switch (item.kind) {
        case TrayItem::Kind::Separator: w = gtk_separator_menu_item_new(); break;
        case TrayItem::Kind::Submenu:
          w = gtk_menu_item_new_with_label(item.label.c_str());
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), build(item.children, open));
          break;
        case TrayItem::Kind::Check:
          w = gtk_check_menu_item_new_with_label(item.label.c_str());
          // Set before the handler is connected: setting it activates the item.
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), item.checked);
          break;
        case TrayItem::Kind::Item: w = gtk_menu_item_new_with_label(item.label.c_str()); break;
      }
      gtk_widget_set_sensitive(w, item.enabled);
      if (!item.id.empty() && item.kind != TrayItem::Kind::Submenu) {
        g_signal_connect_data(
            w, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
              auto* d = static_cast<ItemData*>(p);
              on_tray_menu(*d->app, d->id);
            }),
            new ItemData{&app_, item.id}, +[](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); },
            GConnectFlags(0));
      }
      if (item.id == "open") *open = w;
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    }
    return menu;
  }

  App& app_;
  std::filesystem::path icon_dir_;
  // Main thread only.
  Ref<AppIndicator> indicator_;
  Ref<GtkWidget> shown_menu_;
  Ref<GtkWidget> replaced_;
  std::vector<TrayItem> items_;
  std::string title_;
  bool host_ = false;
  bool linked_ = false;
  guint link_check_ = 0;
  int remakes_ = 0;
};

struct Watch {
  App* app;
  std::filesystem::path icon_dir;
  GtkTray* tray = nullptr;
  guint host_signal = 0;
  // The pending question whether a host is there; cancelled when the watcher goes.
  Ref<GCancellable> asking = {};
};

void host_seen(Watch* w) {
  if (!w->tray) {
    // Made once and kept: the icon registers itself again whenever a watcher comes back.
    auto tray = std::make_shared<GtkTray>(*w->app, w->icon_dir);
    w->tray = tray.get();
    w->app->tray.set(tray);
    // The menu is built from the next view.
    if (auto ctl = w->app->state.controller.get()) controller::request_view(*ctl);
  }
  w->tray->set_host(true);
}

void stop_asking(Watch* w) {
  if (!w->asking) return;
  g_cancellable_cancel(w->asking.get());
  w->asking = {};
}

void on_watcher(GDBusConnection* bus, const gchar*, const gchar*, gpointer p) {
  auto* w = static_cast<Watch*>(p);
  // A panel may start its watcher before its host, so the host's arrival is listened for; the
  // subscription goes out before the question, so a host that comes in between is not missed.
  if (!w->host_signal)
    w->host_signal = g_dbus_connection_signal_subscribe(
        bus, kWatcherName, kWatcherName, "StatusNotifierHostRegistered", kWatcherPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer q) {
          host_seen(static_cast<Watch*>(q));
        },
        w, nullptr);
  // Whether a host is there already; a watcher alone shows nothing. Asked without waiting: the
  // answer comes through the event loop.
  stop_asking(w);
  w->asking = adopt(g_cancellable_new());
  struct Ask {
    Watch* w;
    Ref<GCancellable> asking;
  };
  g_dbus_connection_call(
      bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 10000, w->asking.get(),
      +[](GObject* source, GAsyncResult* result, gpointer q) {
        std::unique_ptr<Ask> ask(static_cast<Ask*>(q));
        const auto reply = adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        // An answer about a watcher that went since is dropped.
        const bool current = !g_cancellable_is_cancelled(ask->asking.get());
        if (!reply) return;
        GVariant* got = nullptr;
        g_variant_get(reply.get(), "(v)", &got);
        const auto v = adopt(got);
        const bool yes = g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v.get());
        if (current && yes) host_seen(ask->w);
      },
      new Ask{w, w->asking});
}

void on_watcher_gone(GDBusConnection*, const gchar*, gpointer p) {
  auto* w = static_cast<Watch*>(p);
  stop_asking(w);
  if (w->tray) w->tray->set_host(false);
}

}  // namespace

void start_tray(App& app, const std::filesystem::path& icon_dir) {
  // Lives as long as the process: the watch is never removed.
  auto* watch = new Watch{&app, icon_dir};
  g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher, on_watcher_gone, watch,
                   nullptr);
}

}  // namespace zelv::app
