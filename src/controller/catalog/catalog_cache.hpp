#pragma once
// Reading catalog-cache.json back: strict, all or nothing.
#include <optional>
#include <string_view>

#include "controller/catalog/catalog_data.hpp"

namespace zelv::controller {

// The catalog a cache file's text holds, or none when the text is not a catalog record exactly as
// the writer makes it: one JSON object (a byte-order mark and surrounding white space allowed),
// no key twice in any object, every known key of the right kind (missing keys take their
// defaults, unknown keys are skipped). One bad entry discards the whole file.
std::optional<Data> read_catalog_cache(std::string_view text);

}  // namespace zelv::controller
