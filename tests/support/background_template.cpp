/*
 * Writes a background template into a data folder by packing a small package, reading its template
 * back through the controller code, and storing it under `bg-template`.
 */
#include "support/background_template.hpp"

#include <gtest/gtest.h>

#include "controller/tools/background.hpp"
#include "support/temp_dir.hpp"
#include "support/vpk_builder.hpp"

namespace zelv::test {

void write_background_template(const std::filesystem::path& data) {
  TempDir scratch;
  VpkBuilder b;
  for (const auto& p : kBackgroundTemplatePaths) b.add(p, "template file " + p);
  b.add("zxc/zxc.webm", "old clip");
  auto tmpl = controller::bg_template_from_vpk(b.write(scratch.path(), "bg"));
  // Both the outer result and the template inside it must be set before it is dereferenced below.
  ASSERT_TRUE(tmpl && *tmpl) << "the package gives a template";
  ASSERT_TRUE(controller::write_bg_template(data / "bg-template", **tmpl));
}

}  // namespace zelv::test
