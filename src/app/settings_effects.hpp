#pragma once
// The shell's side of a settings change: the window's theme, the update server and the page's
// language.
#include <chrono>
#include <memory>

#include "app/app.hpp"
#include "controller/wiring/settings_change.hpp"

namespace zelv::app {

// The page reloads this long after a change of the interface language, so the answer of the
// request that changed it reaches the page first.
inline constexpr std::chrono::milliseconds kReloadDelay{60};

std::shared_ptr<controller::SettingsEffects> make_settings_effects(App& app);

}  // namespace zelv::app
