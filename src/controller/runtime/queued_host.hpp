#pragma once
// The host the controller actually calls: every operation is queued and returns at once, and one
// emitter thread hands the queue to the shell's host in order. So emitting never blocks, whatever
// the shell does, and code holding a controller lock may emit without risking a deadlock with a
// host that waits for the window thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "controller/runtime/app_host.hpp"

namespace zelv::controller {

class QueuedHost final : public AppHost {
 public:
  explicit QueuedHost(std::shared_ptr<AppHost> inner);
  // Delivers what is still queued, then stops the emitter thread.
  ~QueuedHost() override;
  QueuedHost(const QueuedHost&) = delete;
  QueuedHost& operator=(const QueuedHost&) = delete;

  void emit(std::string_view event, json::Value payload) override;
  void emit_text(std::string_view event, std::string json_text) override;
  void notify(std::string_view title, std::string_view body) override;
  void open_url(std::string_view url) override;

  // Waits until everything queued before the call has been handed to the shell's host. Returns at
  // once when called from the emitter thread itself (a host calling back into the controller).
  void flush();

 private:
  enum class Kind { Emit, EmitText, Notify, OpenUrl };
  struct Item {
    Kind kind;
    std::string a;  // event name, notification title or URL
    std::string b;  // notification body or the payload as JSON text
    json::Value payload;
  };

  void push(Item item);
  void run();

  std::shared_ptr<AppHost> inner_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  std::uint64_t pushed_ = 0;
  std::uint64_t delivered_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zelv::controller
