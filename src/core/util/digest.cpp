/*
 * Wraps OpenSSL's EVP digests. Digest owns an EVP context through Ctx: the constructor initialises
 * it for the chosen algorithm, update feeds it, and bytes or hex finalise it. digest_hex runs that
 * sequence once over a whole text, while hex_encode and base64_encode turn raw bytes into text.
 */
#include "core/util/digest.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace zelv::util {

struct Digest::Ctx {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Ctx() { EVP_MD_CTX_free(md); }
};

Digest::Digest(DigestKind kind) : ctx_(std::make_unique<Ctx>()) {
  // Every kind other than the first three, Sha256 included, selects SHA-256.
  const EVP_MD* type = kind == DigestKind::Md5      ? EVP_md5()
                       : kind == DigestKind::Sha1   ? EVP_sha1()
                       : kind == DigestKind::Sha512 ? EVP_sha512()
                                                    : EVP_sha256();
  // A null context from EVP_MD_CTX_new and a failed init both throw.
  if (!ctx_->md || EVP_DigestInit_ex(ctx_->md, type, nullptr) != 1) throw std::runtime_error("digest unavailable");
}

Digest::~Digest() = default;

void Digest::update(std::string_view bytes) { EVP_DigestUpdate(ctx_->md, bytes.data(), bytes.size()); }

std::string Digest::bytes() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_->md, md, &len);
  return std::string(reinterpret_cast<const char*>(md), len);
}

std::string Digest::hex() { return hex_encode(bytes()); }

std::string base64_encode(std::string_view bytes) {
  // Four characters for each started group of three bytes, e.g. 5 bytes give 4 * 2 = 8.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // The length becomes the count EVP_EncodeBlock reports; a negative count gives an empty string.
  out.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
  return out;
}

std::string digest_hex(DigestKind kind, std::string_view bytes) {
  Digest d(kind);
  d.update(bytes);
  return d.hex();
}

std::string hex_encode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first, e.g. byte 0xA5 gives "a5".
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace zelv::util
