#pragma once
// The update server's feed and the texts the updater derives from it: the offered version, the
// installer's path and digest, release notes; version comparison; failure texts for the user; the
// installer's file name and address.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/versions.hpp"

namespace zelv::updater {

struct Feed {
  std::optional<std::string> version;
  std::optional<std::string> path;
  std::optional<std::string> sha512;
  std::optional<std::string> notes;  // none when the feed has none (or only blank lines)
};

// Reads the top-level `version`, `path`, `sha512` and `releaseNotes` lines of `latest.yml`; keys
// are matched exactly (an indented key is no key), values lose surrounding white space and quotes;
// a `releaseNotes: |` block takes the following empty or two-space-indented lines.
Feed parse_feed(std::string_view text);

// The text shown to the user for a check or download failure.
std::string error_text(std::string_view text);

// The installer's file name: the last component of the feed's path ("/" or "\" separate), or
// "Zelvora-Setup.exe" when it has none usable.
std::string installer_name(std::string_view feed_path);

// The base address followed by the feed's path, each component percent-encoded.
std::string installer_url(std::string_view base, std::string_view feed_path);

// The address without user name and password, for texts and log lines.
std::string without_user_info(std::string_view url);

// Whether the updater may fetch from this address: https, or plain http to the loopback host
// (the tests' local server).
bool allowed_address(std::string_view url);

}  // namespace zelv::updater
