#pragma once
// Turning a link the user pasted into an address that downloads the file itself, for the file
// hosts whose share pages are not the file.
#include <chrono>
#include <string>
#include <string_view>

#include "core/net/client.hpp"
#include "core/net/url.hpp"

namespace zelv::net {

namespace hosts {
inline constexpr std::string_view kDataHub = "huggingface.co";
inline constexpr std::string_view kFileShare = "dropbox.com";
inline constexpr std::string_view kDriveFiles = "drive.google.com";
inline constexpr std::string_view kDriveDocs = "docs.google.com";
inline constexpr std::string_view kDriveDownload = "drive.usercontent.google.com";
inline constexpr std::string_view kCodeSite = "github.com";
inline constexpr std::string_view kCodeRaw = "raw.githubusercontent.com";
// The public cloud disk: "disk.yandex.<tld>" or the short host.
inline constexpr std::string_view kDiskSite = "disk.yandex";
inline constexpr std::string_view kDiskShort = "yadi.sk";
inline constexpr std::string_view kDiskApi = "https://cloud-api.yandex.net";
}  // namespace hosts

struct LinkOptions {
  // Base address of the public cloud disk's resources interface.
  std::string disk_api = std::string(hosts::kDiskApi);
  std::chrono::milliseconds disk_limit = kRequestLimit;
  const Client* via = nullptr;  // the shared client when null
};

// The direct download address for a pasted link, or an error for the user: "Это не похоже на
// ссылку" (not an absolute address), "Нужна ссылка, начинающаяся с http:// или https://", or the
// public cloud disk's errors. Links of other hosts come back as the parsed, normalised address.
[[nodiscard]] FsResult<std::string> direct_link(std::string_view link, const LinkOptions& options = {});

// The pairs with every pair whose key is exactly "dl" left out, in their order.
QueryPairs query_without_dl(const QueryPairs& pairs);

// "Яндекс Диск не отдал ссылку на файл": the resources interface answered without a usable link.
FsError yandex_no_link_error();

}  // namespace zelv::net
