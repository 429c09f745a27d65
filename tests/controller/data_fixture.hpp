#pragma once
// A controller over a real data folder (state.json and the mods' library folders written first,
// then loaded the way the program starts), a recording host, a hand-moved clock and the program's
// dispatcher.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controller/runtime/controller_state.hpp"
#include "controller/runtime/dispatcher.hpp"
#include "controller/wiring/method_table.hpp"
#include "core/library/records.hpp"
#include "i18n/i18n.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_host.hpp"
#include "support/library_store.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {

struct DataFolderController {
  TempDir dir;
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  FakeClock clock;
  std::shared_ptr<controller::ControllerState> ctl;
  std::unique_ptr<controller::Dispatcher> d;

  explicit DataFolderController(const library::State& state = library::default_state()) {
    i18n::set_lang("ru");
    write_data_dir(dir.path(), state);
    ctl = controller::new_controller(dir.path(), host, "2.2.2");
    ctl->set_clock([this] { return clock.now(); });
    d = std::make_unique<controller::Dispatcher>(controller::build_method_table(), [this] { return ctl; });
  }
  ~DataFolderController() {
    ctl->request_shutdown();
    ctl->jobs().join_all();
    ctl->flush_host();
    i18n::set_lang("ru");
  }

  json::Value call(std::string_view method, json::Value args = json::Value::array()) {
    auto answer = d->api_task(method, std::move(args));
    EXPECT_TRUE(answer.has_value()) << method << ": " << (answer ? "" : answer.error());
    return answer ? *answer : json::Value();
  }

  // The state as state.json holds it now.
  library::State saved() const { return saved_state(dir.path()); }
  // The labels of the undo history, newest first.
  std::vector<std::string> history_labels() {
    std::vector<std::string> labels;
    for (const auto& e : ctl->lock_state()->library.history) labels.push_back(e.label);
    return labels;
  }
  // Toasts emitted so far as {text, kind}.
  std::vector<json::Value> toasts() {
    ctl->flush_host();
    return host->payloads("toast");
  }
  bool sync_scheduled() { return ctl->deadlines.get().sync.has_value(); }
  bool view_requested() { return ctl->deadlines.get().view.has_value(); }
  // Forgets the deadlines set so far, so the next call's own requests show.
  void clear_deadlines() { ctl->deadlines.set({}); }
};

// A request's argument list.
template <class... T>
json::Value args(T&&... values) {
  json::Value list = json::Value::array();
  (list.push_back(json::Value(std::forward<T>(values))), ...);
  return list;
}

// A state whose main profile is active, with the given mods in this order and none enabled.
inline library::State state_with(std::vector<library::ModRec> mods) {
  library::State s = library::default_state();
  for (auto& m : mods) {
    s.order.push_back(m.id);
    std::string id = m.id;
    s.mods.insert_or_assign(std::move(id), std::move(m));
  }
  return s;
}

}  // namespace zelv::test
