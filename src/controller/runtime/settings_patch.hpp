#pragma once
// A settings patch from the page or a backup cleaned to the keys and values the program accepts.
#include <initializer_list>
#include <string_view>

#include "core/json/json.hpp"

namespace zelv::controller {

// The patch reduced to the accepted keys and values, in the order they are examined: the switches
// (any value, stored as its truth value), the choices (one of the listed strings), `updateUrl`
// (trimmed; empty gives null; https, or plain http to a loopback host only), `favorites` (up to
// 2000 strings of 1 to 200 bytes) and `gameLang` (a language of the languages table).
json::Value clean_settings_patch(const json::Value& patch);

// Whether an update server address is accepted as it is (already trimmed, not empty).
bool update_url_allowed(std::string_view url);

// When `patch` holds `key` with a string equal (byte for byte) to one of `allowed`, puts that
// string under `key` into the object `out` (replacing an earlier entry); otherwise does nothing.
void set_choice_setting(const json::Value& patch, std::string_view key, std::initializer_list<std::string_view> allowed,
                        json::Value& out);

}  // namespace zelv::controller
