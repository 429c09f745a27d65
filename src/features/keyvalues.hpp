#pragma once
// The KeyValues parser under the names the feature code knows; it lives in core/keyvalues so that
// the core modules reading Steam's and the game's files need nothing from the feature layer.
#include "core/keyvalues/keyvalues.hpp"

namespace zelv::features {

using keyvalues::kv_find_path;
using keyvalues::kv_get_string;
using keyvalues::KvNode;
using keyvalues::KvToken;
using keyvalues::parse_keyvalues;
using keyvalues::tokenize_keyvalues;

}  // namespace zelv::features
