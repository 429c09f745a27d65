#pragma once
// A controller over a library in a temporary data folder, with a recording host and a hand-moved
// clock.
#include <memory>

#include "controller/runtime/controller_state.hpp"
#include "core/library/library.hpp"
#include "core/library/records.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_host.hpp"
#include "support/temp_dir.hpp"

namespace zelv::test {

inline library::Library empty_library(const std::filesystem::path& data_dir) {
  library::Library lib;
  lib.data_dir = data_dir;
  lib.library_dir = data_dir / "library";
  lib.state_path = data_dir / "state.json";
  lib.history_path = data_dir / "history.json";
  lib.trash_dir = data_dir / "trash";
  lib.state = library::default_state();
  lib.fresh = true;
  return lib;
}

struct ControllerFixture {
  TempDir dir;
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  FakeClock clock;
  std::shared_ptr<controller::ControllerState> ctl;

  ControllerFixture() : ctl(controller::make_controller(empty_library(dir.path()), host, "2.2.2")) {
    ctl->set_clock([this] { return clock.now(); });
  }
  ~ControllerFixture() {
    // The controller may hold the clock through jobs; end them before the clock goes.
    ctl->request_shutdown();
    ctl->jobs().join_all();
    ctl->flush_host();
  }
};

}  // namespace zelv::test
