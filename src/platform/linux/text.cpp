/*
 * Converts bytes in legacy character sets to UTF-8 with iconv, collecting the output in 4096-byte
 * chunks. Each sequence that cannot be converted is replaced and `unit` input bytes are skipped.
 * It also maps code points to upper case with the tables of a UTF-8 locale that is made once and
 * then shared.
 */
#include "platform/text.hpp"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>

namespace zelv::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The C.UTF-8 locale carries the Unicode case tables whatever locale the process runs in.
locale_t utf8_locale() {
  // The locale is made on the first call only; it stays null when neither locale name exists on
  // the system.
  static const locale_t loc = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!l) l = ::newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

}  // namespace

std::optional<std::string> decode_to_utf8(std::string_view bytes, const char* charset, std::size_t unit) {
  iconv_t cd = ::iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  if (unit == 0) unit = 1;
  std::string out;
  out.reserve(bytes.size() * 2);
  char buf[4096];
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  for (;;) {
    char* o = buf;
    std::size_t o_left = sizeof buf;
    // Once no input is left, a null input pointer makes iconv write any pending shift sequence,
    // and the loop then ends.
    std::size_t r = ::iconv(cd, in_left ? &in : nullptr, &in_left, &o, &o_left);
    out.append(buf, static_cast<std::size_t>(o - buf));
    if (r != static_cast<std::size_t>(-1)) {
      if (in_left == 0) break;
      continue;
    }
    // The output buffer is full; its bytes are already appended, so the loop goes on with an empty
    // buffer.
    if (errno == E2BIG) continue;
    if (errno == EILSEQ) {
      out += kReplacement;
      // The skip is clamped to the input left: with unit 2 and 1 byte left, 1 byte is skipped.
      std::size_t skip = unit < in_left ? unit : in_left;
      in += skip;
      in_left -= skip;
      continue;
    }
    // EINVAL: the input ends inside a sequence.
    out += kReplacement;
    break;
  }
  ::iconv_close(cd);
  return out;
}

char32_t upper_code_point(char32_t c) {
  locale_t l = utf8_locale();
  // Without the locale only ASCII letters are mapped, for example 'a' (97) becomes 'A' (65).
  if (!l) return c >= U'a' && c <= U'z' ? c - 32 : c;
  return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), l));
}

}  // namespace zelv::platform
