/*
 * Checks pseudo_mods, which turns optional paths to the English fix and custom texts packages into
 * deploy items. Texts comes first as "__texts", then "__english"; each has one unit with the given
 * absolute path, no parts and no maps, and an absent path gives no item.
 */
#include "core/deploy/deploy_item.hpp"

#include <gtest/gtest.h>

namespace zelv::deploy {
namespace {

TEST(DeployItem, PseudoModsTextsFirstWithOneAbsoluteUnit) {
  const auto items = pseudo_mods(std::filesystem::path("/data/english-fix/texts_dir.vpk"),
                                 std::filesystem::path("/data/custom-texts/texts_dir.vpk"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, "__texts");
  EXPECT_EQ(items[0].units.at(0).dir, "/data/custom-texts/texts_dir.vpk");
  EXPECT_EQ(items[1].id, "__english");
  EXPECT_TRUE(items[1].units.at(0).parts.empty());
  EXPECT_FALSE(items[1].hasMaps);
  EXPECT_TRUE(pseudo_mods(std::nullopt, std::nullopt).empty());
  EXPECT_EQ(pseudo_mods(std::filesystem::path("/e.vpk"), std::nullopt).at(0).id, "__english");
}

}  // namespace
}  // namespace zelv::deploy
