#pragma once
// Linking library mods that did not come from the catalog to catalog entries (by content, else by
// name), and giving library mods without a picture the first still image of their entry, once.
#include <string>
#include <string_view>

namespace zelv::controller {

class ControllerState;

// Lower case (full Unicode), then only 0-9, a-z, а-я and ё kept.
std::string search_key(std::string_view text);

// One pass over the library with the catalog in memory; nothing without one. Only one pass runs
// at a time: a pass asked for while another runs is skipped (the running one sees every mod the
// new one would, and each mod is tried once in its life anyway).
void link_catalog_previews(ControllerState& ctl);

}  // namespace zelv::controller
