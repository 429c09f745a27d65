#include "core/library/record_io.hpp"

#include <algorithm>

namespace zelv::library::detail {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

std::unexpected<std::string> fail_at(std::string_view key, const std::string& error) {
  std::string text;
  text.reserve(key.size() + error.size() + 2);
  text.append(key).append(": ").append(error);
  return std::unexpected(std::move(text));
}

void keep_other(Value& other, const std::string& key, const Value& value) {
  if (!other.is_object()) other = Value::object();
  // operator[] keeps an existing key's place; the value read last wins.
  other[key] = json::dedup(value);
}

Result<void> set(std::string& out, const Value& v) {
  if (!v.is_string()) return fail("invalid type: expected string");
  out = v.get_ref<const std::string&>();
  return {};
}

Result<void> set(bool& out, const Value& v) {
  if (!v.is_boolean()) return fail("invalid type: expected boolean");
  out = v.get<bool>();
  return {};
}

Result<void> set(double& out, const Value& v) {
  auto r = json::get_double(v);
  if (!r) return std::unexpected(r.error());
  out = *r;
  return {};
}

Result<void> set(std::optional<std::string>& out, const Value& v) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_string()) return fail("invalid type: expected string or null");
  out = v.get_ref<const std::string&>();
  return {};
}

Result<void> set(std::vector<std::string>& out, const Value& v) {
  if (!v.is_array()) return fail("invalid type: expected array");
  const auto& items = v.get_ref<const json::Array&>();
  std::vector<std::string> list;
  list.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].is_string()) return fail_at("[" + std::to_string(i) + "]", "invalid type: expected string");
    list.push_back(items[i].get_ref<const std::string&>());
  }
  out = std::move(list);
  return {};
}

Value string_array(const std::vector<std::string>& items) {
  Value arr = Value::array();
  auto& a = arr.get_ref<json::Array&>();
  a.reserve(items.size());
  for (const auto& s : items) a.emplace_back(s);
  return arr;
}

void put_other(Value& obj, const Value& other, std::initializer_list<std::string_view> declared) {
  if (!other.is_object()) return;
  for (const auto& [key, value] : other.get_ref<const json::Object&>()) {
    if (std::find(declared.begin(), declared.end(), std::string_view(key)) != declared.end()) continue;
    put(obj, key, value);
  }
}

}  // namespace zelv::library::detail
