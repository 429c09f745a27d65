#pragma once
// Readers of the positional arguments of a request. None of them fails: a missing position or a
// value of another type gives the reader's default, and the handler decides what that means.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace zelv::controller {

// `args` is the request's argument array; anything else counts as an empty list.

// "" for missing/null; "false"/"true"; a number's or a container's compact JSON text; a string as is.
std::string arg_string(const json::Value& args, std::size_t pos);
// none for missing, null, false and ""; "true" for true; a number's or a container's compact JSON
// text; a non-empty string as is.
std::optional<std::string> arg_opt_string(const json::Value& args, std::size_t pos);
// false for missing, null and false; a number is true unless it equals 0; a string unless it is
// empty; an array or object is true.
bool arg_bool(const json::Value& args, std::size_t pos);
// The value itself; null when missing.
json::Value arg_value(const json::Value& args, std::size_t pos);

// The first argument when it is an object (keys in order), else an empty object.
json::Value arg_settings_patch(const json::Value& args);
// The first argument when it is an array: one string per element (a string as is, anything else as
// its compact JSON text); otherwise empty.
std::vector<std::string> arg_string_list(const json::Value& args);
// The first argument when it is an array: its string elements that name an existing file or
// folder, in order; other elements are dropped; otherwise empty.
std::vector<std::filesystem::path> arg_path_list(const json::Value& args);

}  // namespace zelv::controller
