#pragma once
// A main-menu background template kept in a data folder, as the background maker keeps the one it
// took from a background mod: made from a small background package through the program's own
// template code.
#include <filesystem>
#include <string>
#include <vector>

namespace zelv::test {

// The files of the template written to `<data>/bg-template`, in order.
inline const std::vector<std::string> kBackgroundTemplatePaths = {"panorama/layout/menu_bg.xml",
                                                                  "materials/menu_bg.vmat_c"};

// Builds a background package (the template's files and an old clip) and keeps its template in
// `<data>/bg-template`. Fails the test when that does not work.
void write_background_template(const std::filesystem::path& data);

}  // namespace zelv::test
