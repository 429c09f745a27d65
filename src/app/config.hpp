#pragma once
// The program's identity and the page's origins and content security policy.
#include <string>
#include <string_view>

namespace zelv::app {

inline constexpr std::string_view kProductName = "Zelvora";
// The version the program reports, sends with its update check and compares with the feed: the
// project's version in CMakeLists.txt, compiled into version.cpp of each program.
extern const std::string_view kVersion;
inline constexpr std::string_view kIdentifier = "app.zelvora.Zelvora";
inline constexpr std::string_view kPackageName = "zelvora";
inline constexpr std::string_view kDescription = "Менеджер VPK-модов для Dota 2";

// The page's own scheme and origin (its 'self'), and the files scheme of previews and dropped files.
inline constexpr std::string_view kAppScheme = "zelvora";
inline constexpr std::string_view kAppOrigin = "zelvora://app";
inline constexpr std::string_view kFilesScheme = "zelv";
inline constexpr std::string_view kFilesOrigin = "zelv://localhost";
// The page's entry document.
inline constexpr std::string_view kEntryUrl = "zelvora://app/index.html";

// The policy sent with every page response: seven directives, sources separated by single blanks.
std::string content_security_policy();

// True for an address inside the page's own origin (the only place the web view may navigate).
bool is_app_url(std::string_view url);

}  // namespace zelv::app
