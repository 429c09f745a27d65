#pragma once
// What the tray shows, worked out from a "view" payload without any window: the status line, the
// key that decides whether the menu must be rebuilt, and the menu's items.
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace zelv::app {

// The one-line state of the mods, translated.
std::string tray_status_text(const json::Value& view);

// Compact JSON of the ten values the tooltip and the menu depend on; equal keys mean nothing to redo.
std::string tray_key(const json::Value& view, const std::string& lang);

struct TrayItem {
  enum class Kind { Item, Check, Separator, Submenu };
  Kind kind = Kind::Item;
  std::string id;  // the menu event's identifier; empty for separators and the submenu
  std::string label;
  bool enabled = true;
  bool checked = false;
  std::vector<TrayItem> children;  // of the submenu
};

// The menu, top to bottom.
std::vector<TrayItem> tray_menu(const json::Value& view);

// "Zelvora — " and the status line.
std::string tray_tooltip(const json::Value& view);

}  // namespace zelv::app
