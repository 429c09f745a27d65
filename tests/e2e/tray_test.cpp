// The real program and the tray. Without a tray host (the virtual display has none) closing the
// window ends the program whatever the close-to-tray setting says, since a hidden window could not
// come back. With a host (a stand-in on a private session bus) the icon registers, its tooltip and
// menu follow the view, closing keeps the program running and the menu's items act and quit.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/library/records.hpp"
#include "support/child_process.hpp"
#include "support/e2e_app.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {
namespace {

// A start of the sanitized program can take longer than the usual wait when several copies of these
// tests run at once on a busy machine; what is checked here comes after the start.
constexpr std::chrono::seconds kBootLimit{60};

// True once the driver no longer reaches the program.
bool ended(E2eApp& app) {
  return eventually([&] { return app.url().empty(); });
}

void write_state(const std::filesystem::path& data, bool close_to_tray) {
  library::State state = library::default_state();
  state.settings.uiLang = "en";
  state.settings.closeToTray = close_to_tray;
  write_data_dir(data, state);
}

TEST(TrayE2e, WithoutATrayHostClosingQuits) {
  if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  for (const bool close_to_tray : {true, false}) {
    SCOPED_TRACE(close_to_tray);
    TempDir dir;
    write_state(dir / "data", close_to_tray);
    E2eApp app(ZELV_EXE, dir / "data", dir / "home");
    ASSERT_EQ(app.error(), "");
    ASSERT_EQ(app.wait_for(kBooted, kBootLimit), true);
    app.execute("window.zelv.call('win', 'close'); return null;");
    EXPECT_TRUE(ended(app)) << app.log();
  }
}

constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// A session bus that starts no services: the desktop's own (the accessibility bus above all, whose
// launcher keeps its socket at one path in the home folder) would be shared by tests running at once.
std::string bus_config(const std::string& address) {
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>)" +
         address + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// A private session bus with a stand-in tray host: it owns the watcher's name, says a host draws
// the icons and records the icons that register.
class TrayHost {
 public:
  // `host_up`: whether a host draws the icons from the start (else from register_host on).
  explicit TrayHost(const std::filesystem::path& dir, bool host_up = true)
      : address_("unix:path=" + (dir / "bus").string()), host_up_(host_up) {
    write_file(dir / "bus.conf", bus_config(address_));
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + (dir / "bus.conf").string(), "--nofork"});
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, std::chrono::seconds(20), [this] { return started_; });
  }
  ~TrayHost() {
    g_main_loop_quit(loop_);
    if (thread_.joinable()) thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  const std::string& address() const { return address_; }

  // A host starts drawing the icons and says so.
  void register_host() {
    {
      std::lock_guard lock(mutex_);
      host_up_ = true;
    }
    g_dbus_connection_emit_signal(connection_, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierHostRegistered", nullptr, nullptr);
  }
  bool owns_name() {
    std::lock_guard lock(mutex_);
    return owned_;
  }

  // The first icon that registered (its bus name and object path), waiting for it.
  std::optional<std::pair<std::string, std::string>> item(std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [this] { return item_.has_value(); });
    return item_;
  }

  // A property of the icon.
  GVariant* item_property(const char* name) {
    auto it = item();
    if (!it) return nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, it->first.c_str(), it->second.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (!reply) return nullptr;
    GVariant* v = nullptr;
    g_variant_get(reply, "(v)", &v);
    g_variant_unref(reply);
    return v;
  }
  std::string item_text(const char* name) {
    GVariant* v = item_property(name);
    std::string out =
        v && (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH))
            ? g_variant_get_string(v, nullptr)
            : "";
    if (v) g_variant_unref(v);
    return out;
  }

  struct MenuItem {
    int id = 0;
    std::string label;
    bool enabled = true;
    int toggle = -1;  // -1: not a check item
    int depth = 0;
  };
  // The menu as the host reads it, in order, submenus flattened.
  std::vector<MenuItem> menu() {
    std::vector<MenuItem> out;
    auto it = item();
    if (!it) return out;
    const std::string path = item_text("Menu");
    if (path.empty()) return out;
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, it->first.c_str(), path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                                    g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return out;
    GVariant* layout = g_variant_get_child_value(reply, 1);
    collect(layout, 0, out);
    g_variant_unref(layout);
    g_variant_unref(reply);
    // The root carries no label.
    if (!out.empty()) out.erase(out.begin());
    return out;
  }
  // The labels, "-" for separators, indented by depth.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& m : menu()) out.push_back(std::string(static_cast<std::size_t>(m.depth - 1) * 2, ' ') + m.label);
    return out;
  }
  // Clicks the item with that label, as the host does.
  // The menu is rebuilt after every action, which gives its items new ids: an event sent to an id
  // read just before a rebuild is refused, so the click is tried again on the menu as it is now.
  bool click(const std::string& label) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    do {
      if (click_once(label)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  bool click_once(const std::string& label) {
    auto it = item();
    if (!it) return false;
    const std::string path = item_text("Menu");
    for (const auto& m : menu()) {
      if (m.label != label) continue;
      GVariant* reply =
          g_dbus_connection_call_sync(connection_, it->first.c_str(), path.c_str(), "com.canonical.dbusmenu", "Event",
                                      g_variant_new("(isvu)", m.id, "clicked", g_variant_new_int32(0), 0u), nullptr,
                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (reply) g_variant_unref(reply);
      return reply != nullptr;
    }
    return false;
  }

 private:
  static void collect(GVariant* node, int depth, std::vector<MenuItem>& out) {
    MenuItem m;
    GVariant* props = nullptr;
    GVariant* children = nullptr;
    g_variant_get(node, "(i@a{sv}@av)", &m.id, &props, &children);
    m.depth = depth;
    const char* s = nullptr;
    if (g_variant_lookup(props, "label", "&s", &s)) m.label = s;
    if (g_variant_lookup(props, "type", "&s", &s) && std::string_view(s) == "separator") m.label = "-";
    gboolean b = TRUE;
    if (g_variant_lookup(props, "enabled", "b", &b)) m.enabled = b;
    gboolean visible = TRUE;
    g_variant_lookup(props, "visible", "b", &visible);
    gint32 t = 0;
    if (g_variant_lookup(props, "toggle-state", "i", &t)) m.toggle = t;
    if (visible) out.push_back(m);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* child = g_variant_get_child_value(children, i);
      GVariant* inner = g_variant_get_variant(child);
      if (visible) collect(inner, depth + 1, out);
      g_variant_unref(inner);
      g_variant_unref(child);
    }
    g_variant_unref(props);
    g_variant_unref(children);
  }

  void serve() {
    g_main_context_push_thread_default(context_);
    // The socket may exist a moment before the bus accepts on it.
    (void)eventually([&] {
      connection_ =
          g_dbus_connection_new_for_address_sync(address_.c_str(),
                                                 GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                 nullptr, nullptr, nullptr);
      return connection_ != nullptr;
    });
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* params,
            GDBusMethodInvocation* invocation, gpointer p) {
          auto* self = static_cast<TrayHost*>(p);
          if (std::string_view(method) != "RegisterStatusNotifierItem") {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
          }
          const char* service = nullptr;
          g_variant_get(params, "(&s)", &service);
          // An icon names its object path, or its bus name for the default path.
          const std::string s = service;
          auto item = s.starts_with("/") ? std::make_pair(std::string(sender), s)
                                         : std::make_pair(s, std::string("/StatusNotifierItem"));
          // Answered before the icon is known here: a test's next call then reaches the program after
          // it had the answer.
          g_dbus_method_invocation_return_value(invocation, nullptr);
          std::lock_guard lock(self->mutex_);
          if (!self->item_) self->item_ = std::move(item);
          self->ready_.notify_all();
        },
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
            gpointer p) -> GVariant* {
          auto* self = static_cast<TrayHost*>(p);
          const std::string_view n = name;
          std::lock_guard lock(self->mutex_);
          if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(self->host_up_);
          if (n == "ProtocolVersion") return g_variant_new_int32(0);
          GVariantBuilder items;
          g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
          if (self->item_) g_variant_builder_add(&items, "s", (self->item_->first + self->item_->second).c_str());
          return g_variant_builder_end(&items);
        },
        nullptr,
        {}};
    if (connection_)
      g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
    if (!connection_) {
      std::lock_guard lock(mutex_);
      started_ = true;
      ready_.notify_all();
    } else {
      g_bus_own_name_on_connection(
          connection_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
          +[](GDBusConnection*, const gchar*, gpointer p) {
            auto* self = static_cast<TrayHost*>(p);
            std::lock_guard lock(self->mutex_);
            self->owned_ = true;
            self->started_ = true;
            self->ready_.notify_all();
          },
          +[](GDBusConnection*, const gchar*, gpointer p) {
            auto* self = static_cast<TrayHost*>(p);
            std::lock_guard lock(self->mutex_);
            self->started_ = true;
            self->ready_.notify_all();
          },
          this, nullptr);
    }
    g_main_loop_run(loop_);
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
  }

  std::string address_;
  std::unique_ptr<ChildProcess> bus_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false, owned_ = false, host_up_ = true;
  std::optional<std::pair<std::string, std::string>> item_;
  GDBusConnection* connection_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
};

// Polls `get` until it gives `want` (or a hang is assumed); the last value.
template <class F>
auto until_equal(F get, const decltype(get())& want) {
  auto v = get();
  (void)eventually([&] { return (v = get()) == want; });
  return v;
}

TEST(TrayE2e, WithATrayHostTheIconCarriesTheMenuAndClosingKeepsTheProgram) {
  if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  TrayHost host(dir.path());
  ASSERT_TRUE(host.owns_name()) << "no private session bus";
  write_state(dir / "data", true);
  E2eApp app(ZELV_EXE, dir / "data", dir / "home", {{"DBUS_SESSION_BUS_ADDRESS", host.address()}});
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for(kBooted, kBootLimit), true);
  ASSERT_TRUE(host.item().has_value()) << app.log();

  const std::vector<std::string> menu = {
      "Open Zelvora", "Dota 2 not found",          "-", "Launch Dota",      "Profile", "  Main  (0)",
      "  Clean Dota", "Auto-repair after updates", "-", "Open mods folder", "-",       "Quit"};
  EXPECT_EQ(until_equal([&] { return host.labels(); }, menu), menu);
  EXPECT_EQ(host.item_text("Title"), "Zelvora — Dota 2 not found");
  for (const auto& m : host.menu()) {
    SCOPED_TRACE(m.label);
    const bool off = m.label == "Dota 2 not found" || m.label == "Launch Dota" || m.label == "Open mods folder";
    EXPECT_EQ(m.enabled, !off);
    if (m.label == "Main  (0)") {
      EXPECT_EQ(m.toggle, 1);
    }
    if (m.label == "Clean Dota") {
      EXPECT_EQ(m.toggle, 0);
    }
  }

  // Closing keeps the program (the answer to the close comes after the close was handled); the
  // menu shows the window again. (Whether it is hidden cannot be read here: the driver shows the
  // window again for its next command.)
  EXPECT_EQ(app.call("win", {"close"}), nullptr);
  EXPECT_EQ(app.call("view").value("version", ""), "2.2.2");
  ASSERT_TRUE(host.click("Open Zelvora"));

  // A check item switches the setting, and the rebuilt menu shows it.
  ASSERT_TRUE(host.click("Auto-repair after updates"));
  EXPECT_EQ(app.wait_for("window.zelv.call('view').then((v) => v.settings.autoRepair === false)"), true);
  auto repair = [&] {
    for (const auto& m : host.menu())
      if (m.label == "Auto-repair after updates") return m.toggle;
    return -1;
  };
  EXPECT_EQ(until_equal(repair, 0), 0);

  ASSERT_TRUE(host.click("Quit"));
  EXPECT_TRUE(ended(app)) << app.log();
}

TEST(TrayE2e, TheIconComesWhenAHostStartsAfterTheProgram) {
  if (auto why = e2e_unavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  TrayHost host(dir.path(), /*host_up=*/false);
  ASSERT_TRUE(host.owns_name()) << "no private session bus";
  write_state(dir / "data", true);
  E2eApp app(ZELV_EXE, dir / "data", dir / "home", {{"DBUS_SESSION_BUS_ADDRESS", host.address()}});
  ASSERT_EQ(app.error(), "");
  ASSERT_EQ(app.wait_for(kBooted, kBootLimit), true);
  EXPECT_FALSE(host.item(std::chrono::seconds(0)).has_value());
  host.register_host();
  ASSERT_TRUE(host.item().has_value()) << app.log();
  EXPECT_EQ(until_equal([&] { return host.item_text("Title"); }, std::string("Zelvora — Dota 2 not found")),
            "Zelvora — Dota 2 not found");

  // Now closing keeps the program.
  EXPECT_EQ(app.call("win", {"close"}), nullptr);
  EXPECT_EQ(app.call("view").value("version", ""), "2.2.2");
  ASSERT_TRUE(host.click("Quit"));
  EXPECT_TRUE(ended(app)) << app.log();
}

}  // namespace
}  // namespace zelv::test
