#pragma once
// The page protocol's method table: a method name and positional JSON arguments in, one JSON
// answer out. A request fails only for a method the table does not hold ("unknown method <name>")
// and for an unexpected failure caught at the boundary ("Внутренняя ошибка программы").
//
// Each feature adds its methods through a registration function of its own, called from
// build_method_table() (method_table.cpp); the shell adds its window methods to the table it gets
// from there before it builds the Dispatcher. The table is fixed once the Dispatcher holds it, so
// concurrent requests only read it.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

// An answer, or the failure text that makes the request itself fail.
using Answer = std::expected<json::Value, std::string>;

// What a handler gets: the controller (and the shared reference, for handlers that start threads)
// and the argument array, read with the readers of args.hpp.
struct Call {
  ControllerState& ctl;
  const std::shared_ptr<ControllerState>& shared;
  const json::Value& args;
};

using Handler = std::function<json::Value(const Call&)>;
// A handler that writes its answer as compact JSON text itself (large answers written straight
// from shared data, without a tree).
using TextHandler = std::function<std::string(const Call&)>;
// The answer as compact JSON text, or the failure text.
using TextAnswer = std::expected<std::string, std::string>;

class MethodTable {
 public:
  // Adds a method. A name the table holds already is a programming error (std::logic_error).
  void add(std::string name, Handler handler);
  // Adds a method answered as text; find() still gives a handler for it (answering the parsed text).
  void add_text(std::string name, TextHandler handler);
  const Handler* find(std::string_view name) const;
  const TextHandler* find_text(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  std::vector<std::string> names() const;
  std::size_t size() const { return methods_.size(); }

 private:
  std::map<std::string, Handler, std::less<>> methods_;
  std::map<std::string, TextHandler, std::less<>> text_methods_;
};

// Where a request finds the controller: the shell's stored one. May throw or give null while the
// start-up step has not stored it yet; the request then fails as an internal failure.
using ControllerSource = std::function<std::shared_ptr<ControllerState>()>;

class Dispatcher {
 public:
  Dispatcher(MethodTable table, ControllerSource source);

  // The body of the page's `api` command: dispatch() under a guard that turns any exception into
  // the translated "Внутренняя ошибка программы".
  Answer api_task(std::string_view method, json::Value args) const;
  // Finds the method (compared byte for byte) and runs its handler with the arguments (a
  // non-array counts as no arguments). An unknown name fails with "unknown method <name>".
  Answer dispatch(std::string_view method, json::Value args) const;
  // api_task's answer as compact JSON text: a text method writes it itself, any other method's
  // answer is dumped. The window shell sends this text to the page.
  TextAnswer api_text(std::string_view method, json::Value args) const;

  const MethodTable& table() const { return table_; }

 private:
  MethodTable table_;
  ControllerSource source_;
};

// The text of a request for a method the table does not hold (not translated).
std::string unknown_method_text(std::string_view method);

}  // namespace zelv::controller
