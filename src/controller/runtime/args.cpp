/*
 * Implements the argument readers. Each reader looks its position up through `at`, which gives
 * null for a non-array argument list or an out-of-range position. The reader then maps that null,
 * and each JSON type, to its own default.
 */
#include "controller/runtime/args.hpp"

#include <system_error>

namespace zelv::controller {
namespace {

const json::Value* at(const json::Value& args, std::size_t pos) {
  if (!args.is_array() || pos >= args.size()) return nullptr;
  return &args[pos];
}

}  // namespace

std::string arg_string(const json::Value& args, std::size_t pos) {
  const json::Value* v = at(args, pos);
  if (!v || v->is_null()) return {};
  if (v->is_string()) return v->get<std::string>();
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  // Numbers and containers come back as their compact JSON text, for example 42 as "42" and [1,2]
  // as "[1,2]".
  return json::dump_compact(*v);
}

std::optional<std::string> arg_opt_string(const json::Value& args, std::size_t pos) {
  const json::Value* v = at(args, pos);
  if (!v || v->is_null()) return std::nullopt;
  // Unlike arg_string, false gives none here, the same as null.
  if (v->is_boolean()) return v->get<bool>() ? std::optional<std::string>("true") : std::nullopt;
  if (v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    if (s.empty()) return std::nullopt;
    return s;
  }
  return json::dump_compact(*v);
}

bool arg_bool(const json::Value& args, std::size_t pos) {
  const json::Value* v = at(args, pos);
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  // Any non-zero number counts: -1 and 0.5 are true, 0 and 0.0 false.
  if (v->is_number()) return v->get<double>() != 0.0;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  return true;
}

json::Value arg_value(const json::Value& args, std::size_t pos) {
  const json::Value* v = at(args, pos);
  return v ? *v : json::Value();
}

json::Value arg_settings_patch(const json::Value& args) {
  const json::Value* v = at(args, 0);
  if (!v || !v->is_object()) return json::Value::object();
  return *v;
}

std::vector<std::string> arg_string_list(const json::Value& args) {
  std::vector<std::string> out;
  const json::Value* v = at(args, 0);
  if (!v || !v->is_array()) return out;
  out.reserve(v->size());
  // For example, [1,"a"] gives the strings "1" and "a".
  for (const auto& e : *v) out.push_back(e.is_string() ? e.get<std::string>() : json::dump_compact(e));
  return out;
}

std::vector<std::filesystem::path> arg_path_list(const json::Value& args) {
  std::vector<std::filesystem::path> out;
  const json::Value* v = at(args, 0);
  if (!v || !v->is_array()) return out;
  for (const auto& e : *v) {
    if (!e.is_string()) continue;
    std::filesystem::path p(e.get<std::string>());
    if (p.empty()) continue;
    std::error_code ec;
    // status follows links, so a dangling link is dropped, as is any path whose status cannot be
    // read.
    auto st = std::filesystem::status(p, ec);
    if (!ec && std::filesystem::exists(st)) out.push_back(std::move(p));
  }
  return out;
}

}  // namespace zelv::controller
