/*
 * Maps method names to handlers and runs each handler against the controller the source gives at
 * call time. A text method is stored twice: once as its own text handler, and once as a tree
 * handler that parses that text. dispatch can therefore serve every method, while api_text skips
 * building a tree. api_task and api_text wrap the run in a guard that logs any exception and
 * answers with the translated internal-failure text. An unknown name fails with its own
 * untranslated text.
 */
#include "controller/runtime/dispatcher.hpp"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "controller/runtime/controller_state.hpp"
#include "i18n/i18n.hpp"

namespace zelv::controller {

void MethodTable::add(std::string name, Handler handler) {
  // An empty std::function is refused here rather than failing later when a request calls it.
  if (!handler) throw std::logic_error(fmt::format("method {} without a handler", name));
  auto [it, inserted] = methods_.emplace(std::move(name), std::move(handler));
  // On a duplicate, emplace leaves the map unchanged. `name` may already be moved from, so the
  // message reads the key that is already stored.
  if (!inserted) throw std::logic_error(fmt::format("method {} registered twice", it->first));
}

void MethodTable::add_text(std::string name, TextHandler handler) {
  if (!handler) throw std::logic_error(fmt::format("method {} without a handler", name));
  // `name` is copied into add here because the next line moves it. If add throws on a duplicate,
  // text_methods_ is left unchanged.
  add(name, [handler](const Call& c) { return json::Value::parse(handler(c)); });
  text_methods_.emplace(std::move(name), std::move(handler));
}

const TextHandler* MethodTable::find_text(std::string_view name) const {
  auto it = text_methods_.find(name);
  return it == text_methods_.end() ? nullptr : &it->second;
}

const Handler* MethodTable::find(std::string_view name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : &it->second;
}

// Names come out in the map's sorted order.
std::vector<std::string> MethodTable::names() const {
  std::vector<std::string> out;
  out.reserve(methods_.size());
  for (const auto& [name, h] : methods_) out.push_back(name);
  return out;
}

std::string unknown_method_text(std::string_view method) { return fmt::format("unknown method {}", method); }

Dispatcher::Dispatcher(MethodTable table, ControllerSource source)
    : table_(std::move(table)), source_(std::move(source)) {}

Answer Dispatcher::dispatch(std::string_view method, json::Value args) const {
  const Handler* handler = table_.find(method);
  // The name is checked before the source is called, so an unknown method fails plainly even while
  // no controller is stored.
  if (!handler) return std::unexpected(unknown_method_text(method));
  std::shared_ptr<ControllerState> ctl = source_ ? source_() : nullptr;
  if (!ctl) throw std::runtime_error("the controller is not ready");
  // A null value or an object becomes an empty array, so handlers can always read by position.
  if (!args.is_array()) args = json::Value::array();
  return (*handler)(Call{*ctl, ctl, args});
}

namespace {

// `f` returns a std::expected, so the failure text at the end converts into its error side.
template <class F>
auto guarded_request(std::string_view method, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    // The user sees the generic text; the cause goes to the log for the support report.
    std::fprintf(stderr, "request %.*s failed: %s\n", static_cast<int>(method.size()), method.data(), e.what());
  } catch (...) {
    std::fprintf(stderr, "request %.*s failed\n", static_cast<int>(method.size()), method.data());
  }
  return std::unexpected(i18n::tr("Внутренняя ошибка программы"));
}

}  // namespace

Answer Dispatcher::api_task(std::string_view method, json::Value args) const {
  return guarded_request(method, [&] { return dispatch(method, std::move(args)); });
}

TextAnswer Dispatcher::api_text(std::string_view method, json::Value args) const {
  return guarded_request(method, [&]() -> TextAnswer {
    // A text method writes its answer itself: no tree is built and nothing is dumped.
    if (const TextHandler* text = table_.find_text(method)) {
      std::shared_ptr<ControllerState> ctl = source_ ? source_() : nullptr;
      if (!ctl) throw std::runtime_error("the controller is not ready");
      if (!args.is_array()) args = json::Value::array();
      return (*text)(Call{*ctl, ctl, args});
    }
    auto answer = dispatch(method, std::move(args));
    // A failure from dispatch, such as an unknown method, passes through with its own text.
    if (!answer) return std::unexpected(std::move(answer.error()));
    return json::dump_compact(*answer);
  });
}

}  // namespace zelv::controller
