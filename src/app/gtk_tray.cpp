#include "app/gtk_tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>
#include <vector>

#include "app/assets.hpp"
#include "app/config.hpp"
#include "app/main_thread.hpp"
#include "app/tray.hpp"
#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/deadlines.hpp"
#include "core/fsutil/fsutil.hpp"

namespace zelv::app {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kIconName = "zelvora-tray";

// Whether the watcher has a host that draws the icons; a watcher alone shows nothing.
bool host_registered(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcherName, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (!reply) return false;
  GVariant* v = nullptr;
  g_variant_get(reply, "(v)", &v);
  const bool yes = v && g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v);
  if (v) g_variant_unref(v);
  g_variant_unref(reply);
  return yes;
}

struct ItemData {
  App* app;
  std::string id;
};

class GtkTray final : public TrayPort {
 public:
  GtkTray(App& app, const std::filesystem::path& icon_dir) : app_(app) {
    if (auto icon = find_asset("/assets/tray.png")) {
      std::error_code ec;
      std::filesystem::create_directories(icon_dir, ec);
      (void)fsutil::write_atomic(icon_dir / (std::string(kIconName) + ".png"), icon->bytes);
    }
    indicator_ = app_indicator_new_with_path("main", kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                             fsutil::path_string(icon_dir).c_str());
    app_indicator_set_title(indicator_, std::string(kProductName).c_str());
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                     G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer p) {
                       static_cast<GtkTray*>(p)->connected(connected != FALSE);
                     }),
                     this);
  }

  void set_menu(std::vector<TrayItem> items) override {
    post_to_main([this, items = std::move(items)] {
      GtkWidget* open = nullptr;
      GtkWidget* menu = build(items, &open);
      gtk_widget_show_all(menu);
      app_indicator_set_menu(indicator_, GTK_MENU(menu));
      // A middle click on the icon opens the window (the host opens the menu on the other clicks).
      if (open) app_indicator_set_secondary_activate_target(indicator_, open);
      if (menu_) gtk_widget_destroy(menu_);
      menu_ = menu;
    });
  }
  void set_tooltip(std::string text) override {
    post_to_main([this, text = std::move(text)] { app_indicator_set_title(indicator_, text.c_str()); });
  }

  // The host answers or went away.
  void connected(bool yes) {
    const bool was = app_.tray_shown.exchange(yes);
    // A window hidden to the tray must not become unreachable when the tray goes.
    if (was && !yes && !app_.state.quitting) show_main_window(app_);
  }

 private:
  GtkWidget* build(const std::vector<TrayItem>& items, GtkWidget** open) {
    GtkWidget* menu = gtk_menu_new();
    for (const TrayItem& item : items) {
      GtkWidget* w = nullptr;
      switch (item.kind) {
        case TrayItem::Kind::Separator:
          w = gtk_separator_menu_item_new();
          break;
        case TrayItem::Kind::Submenu:
          w = gtk_menu_item_new_with_label(item.label.c_str());
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), build(item.children, open));
          break;
        case TrayItem::Kind::Check:
          w = gtk_check_menu_item_new_with_label(item.label.c_str());
          // Set before the handler is connected: setting it activates the item.
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), item.checked);
          break;
        case TrayItem::Kind::Item:
          w = gtk_menu_item_new_with_label(item.label.c_str());
          break;
      }
      gtk_widget_set_sensitive(w, item.enabled);
      if (!item.id.empty() && item.kind != TrayItem::Kind::Submenu) {
        g_signal_connect_data(w, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
                                auto* d = static_cast<ItemData*>(p);
                                on_tray_menu(*d->app, d->id);
                              }),
                              new ItemData{&app_, item.id},
                              +[](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); }, GConnectFlags(0));
      }
      if (item.id == "open") *open = w;
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    }
    return menu;
  }

  App& app_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

struct Watch {
  App* app;
  std::filesystem::path icon_dir;
  GtkTray* tray = nullptr;
  guint host_signal = 0;
};

void on_watcher(GDBusConnection* bus, const gchar*, const gchar*, gpointer p) {
  auto* w = static_cast<Watch*>(p);
  if (!w->tray) {
    if (!host_registered(bus)) {
      // A panel may start its watcher before its host: the icon is made once the host is there.
      if (!w->host_signal)
        w->host_signal = g_dbus_connection_signal_subscribe(
            bus, kWatcherName, kWatcherName, "StatusNotifierHostRegistered", "/StatusNotifierWatcher", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection* c, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer q) {
              on_watcher(c, nullptr, nullptr, q);
            },
            w, nullptr);
      return;
    }
    // Made once and kept: it registers itself again whenever a host comes back.
    auto tray = std::make_shared<GtkTray>(*w->app, w->icon_dir);
    w->tray = tray.get();
    w->app->tray.set(tray);
    // The menu is built from the next view.
    if (auto ctl = w->app->state.controller.get()) controller::request_view(*ctl);
  }
  w->tray->connected(true);
}

void on_watcher_gone(GDBusConnection*, const gchar*, gpointer p) {
  auto* w = static_cast<Watch*>(p);
  if (w->tray) w->tray->connected(false);
}

}  // namespace

void start_tray(App& app, const std::filesystem::path& icon_dir) {
  // Lives as long as the process: the watch is never removed.
  auto* watch = new Watch{&app, icon_dir};
  g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher, on_watcher_gone,
                   watch, nullptr);
}

}  // namespace zelv::app
