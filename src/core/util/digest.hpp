#pragma once
// Message digests as lower-case hex, over text or fed in pieces.
#include <memory>
#include <string>
#include <string_view>

namespace zelv::util {

enum class DigestKind { Md5, Sha1, Sha256, Sha512 };

// An incremental digest. The crypto library cannot fail to provide these digests unless it is broken
// beyond use, so construction throws in that case instead of returning an error every caller ignores.
class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(std::string_view bytes);
  // The digest of everything fed so far as lower-case hex; the object is spent afterwards.
  std::string hex();
  // The raw digest bytes; the object is spent afterwards.
  std::string bytes();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

std::string digest_hex(DigestKind kind, std::string_view bytes);
inline std::string md5_hex(std::string_view b) { return digest_hex(DigestKind::Md5, b); }
inline std::string sha1_hex(std::string_view b) { return digest_hex(DigestKind::Sha1, b); }
inline std::string sha256_hex(std::string_view b) { return digest_hex(DigestKind::Sha256, b); }

// Bytes as lower-case hex, high nibble first.
std::string hex_encode(std::string_view bytes);
// Standard Base64 with "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace zelv::util
