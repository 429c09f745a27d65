#pragma once
// A host that records what the controller sends to the window, so the controller runs and is
// tested without one. It can be held: emit then blocks until released, standing in for a window
// thread that is busy.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controller/runtime/app_host.hpp"
#include "core/json/json.hpp"

namespace zelv::test {

class FakeHost : public controller::AppHost {
 public:
  struct Event {
    std::string name;
    json::Value payload;
  };

  void emit(std::string_view event, json::Value payload) override;
  void notify(std::string_view title, std::string_view body) override;
  void open_url(std::string_view url) override;

  std::vector<Event> events() const;
  // The payloads of the events of one name, in order.
  std::vector<json::Value> payloads(std::string_view name) const;
  std::size_t count(std::string_view name) const;
  std::vector<std::pair<std::string, std::string>> notifications() const;
  std::vector<std::string> urls() const;
  void clear();

  // Waits until `pred` holds for the recorded events (checked at each new one); false on time-out.
  bool wait_until(const std::function<bool(const std::vector<Event>&)>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));

  void hold();
  void release();

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
  std::vector<std::pair<std::string, std::string>> notifications_;
  std::vector<std::string> urls_;
  bool held_ = false;
};

}  // namespace zelv::test
