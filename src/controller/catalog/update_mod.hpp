#pragma once
// Updating a mod that came from the catalog: the catalog's newer variant replaces it in place.
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace zelv::controller {

class ControllerState;

// The catalog variant key of a library mod that came from the catalog (source type "catalog" with a
// key); none for an unknown id and for every other mod.
std::optional<std::string> catalog_update_key(ControllerState& ctl, std::string_view id);

// Hands a mod that came from the catalog to the catalog installer, to be replaced by the variant
// its key names; {ok: false} without a toast for any other mod.
json::Value update_mod(ControllerState& ctl, std::string_view id);

}  // namespace zelv::controller
