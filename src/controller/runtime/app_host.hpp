#pragma once
// What the controller's state and background work need of the window shell: events to the page,
// desktop notifications and opening links. Every operation is fire-and-forget: a failure stays
// inside the host and never reaches the caller.
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace zelv::controller {

class AppHost {
 public:
  virtual ~AppHost() = default;
  // Delivers the event to the page ("view" also refreshes the tray menu).
  virtual void emit(std::string_view event, json::Value payload) = 0;
  // The same with the payload as JSON text already (the view of a large library is written as
  // text, never as a tree). A host that hands the page text passes it on as it is; this default
  // reads it into a tree for emit().
  virtual void emit_text(std::string_view event, std::string json_text) { emit(event, json::Value::parse(json_text)); }
  // A desktop notification.
  virtual void notify(std::string_view title, std::string_view body) = 0;
  // Opens the URL with the system handler.
  virtual void open_url(std::string_view url) = 0;
};

}  // namespace zelv::controller
