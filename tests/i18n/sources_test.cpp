// The program's texts against the English dictionary, read from the sources: every Russian text of
// the back end and every text it translates has its English; every English entry has a user in the
// back end or in the page.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/i18n.hpp"
#include "support/language_text.hpp"

namespace fs = std::filesystem;
using zelv::test::has_cyrillic;

namespace {

struct Token {
  enum Kind { kIdent, kText, kPunct } kind;
  std::string text;  // identifier, punctuation, or the literal's value (adjacent literals joined)
  int line;
};

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The value of an ordinary literal's body (between the quotes).
std::string unescape(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      out += body[i];
      continue;
    }
    const char e = body[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      default: out += e;  // \\ \" \' and the rest as the character itself
    }
  }
  return out;
}

// C++ tokens enough to read literals and calls: comments and preprocessor lines dropped, character
// literals and numbers (with digit separators) skipped, prefixed and raw strings read.
std::vector<Token> lex_cpp(std::string_view s) {
  std::vector<Token> out;
  int line = 1;
  bool line_start = true;
  auto push_text = [&](std::string value, int at) {
    if (!out.empty() && out.back().kind == Token::kText)
      out.back().text += value;
    else
      out.push_back({Token::kText, std::move(value), at});
  };
  auto count_lines = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && k < s.size(); ++k) line += s[k] == '\n';
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      ++line, ++i, line_start = true;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
      if (i == std::string_view::npos) i = s.size();
      continue;
    }
    if (s.compare(i, 2, "/*") == 0) {
      const std::size_t close = s.find("*/", i + 2);
      const std::size_t end = close == std::string_view::npos ? s.size() : close + 2;
      count_lines(i, end);
      i = end;
      continue;
    }
    if (c == '#' && line_start) {
      while (i < s.size() && s[i] != '\n')
        i += (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n') ? (++line, 2) : 1;
      continue;
    }
    line_start = false;
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      while (j < s.size() && ident_char(s[j])) ++j;
      const std::string_view word = s.substr(i, j - i);
      if (j < s.size() && s[j] == '"' && (word == "u8" || word == "u" || word == "U" || word == "L")) {
        i = j;  // an ordinary string with an encoding prefix
        continue;
      }
      if (j < s.size() && s[j] == '"' && !word.empty() && word.back() == 'R' && word.size() <= 3) {
        const std::size_t open = s.find('(', j);
        const std::string close = ")" + std::string(s.substr(j + 1, open - j - 1)) + "\"";
        const std::size_t end = s.find(close, open);
        const int at = line;
        push_text(std::string(s.substr(open + 1, end - open - 1)), at);
        count_lines(i, end);
        i = end + close.size();
        continue;
      }
      out.push_back({Token::kIdent, std::string(word), line});
      i = j;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < s.size() && (ident_char(s[i]) || s[i] == '.' || s[i] == '\'' ||
                              ((s[i] == '+' || s[i] == '-') && std::strchr("eEpP", s[i - 1]))))
        ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      while (j < s.size() && s[j] != c && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
      if (c == '"') push_text(unescape(s.substr(i + 1, j - i - 1)), line);
      i = j + 1;
      continue;
    }
    out.push_back({Token::kPunct, std::string(1, c), line});
    ++i;
  }
  return out;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const fs::path& root() {
  static const fs::path r = ZELV_SOURCE_DIR;
  return r;
}

struct SourceFile {
  std::string rel;  // relative to the repository
  std::string text;
};

std::vector<SourceFile> files_under(const std::string& dir, const std::set<std::string>& extensions) {
  std::vector<SourceFile> out;
  for (const auto& e : fs::recursive_directory_iterator(root() / dir)) {
    if (!e.is_regular_file() || !extensions.contains(e.path().extension().string())) continue;
    const std::string rel = e.path().lexically_relative(root()).generic_string();
    if (rel.starts_with("ui/assets/")) continue;
    out.push_back({rel, read_file(e.path())});
  }
  return out;
}

const std::vector<SourceFile>& backend_sources() {
  static const auto files = files_under("src", {".cpp", ".hpp"});
  return files;
}

const std::vector<SourceFile>& page_sources() {
  static const auto files = files_under("ui", {".js", ".html"});
  return files;
}

// One item a line, readable in a failure message.
std::string lines(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += "  " + item + "\n";
  return out;
}

const zelv::json::Value& dict() { return zelv::i18n::load_dictionary(); }

bool has_english(const std::string& key) {
  auto it = dict().find(key);
  return it != dict().end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

// Calls whose first argument is translated: tr itself and the wrappers that pass their text to it.
bool translating_call(const std::string& file, const std::string& name) {
  static const std::set<std::pair<std::string, std::string>> wrappers{
      {"src/core/vpk/directory.cpp", "format_error"},
  };
  return name == "tr" || wrappers.contains({file, name});
}

// Russian texts of the back end that never reach a user, each for a reason.
const std::map<std::string, std::string>& russian_data() {
  static const std::map<std::string, std::string> data{
      {"Нет связи", "a mark looked for in a failure text, which it only finds in Russian"},
      {"(?i)patch|update|обновлен|gameplay", "a pattern matched against news titles"},
      {"Українська", "a game language named in its own language"},
      {"Български", "a game language named in its own language"},
      {"Менеджер VPK-модов для Dota 2", "the package description of the program's identity"},
  };
  return data;
}

}  // namespace

TEST(I18nSources, LexerReadsLiteralsAsTheCompilerDoes) {
  const std::string src =
      "// tr(\"в комментарии\")\n"
      "/* \"и здесь\" */ #include \"x.hpp\"\n"
      "#define A \"макрос\"\n"
      "int n = 1'000'000; char q = '\"'; auto s = u8\"раз\" \"два\";\n"
      "auto r = R\"xy(сырой \"текст\")xy\"; f(\"a\\\"b\\\\c\");\n";
  std::vector<std::string> texts;
  for (const auto& t : lex_cpp(src))
    if (t.kind == Token::kText) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"раздва", "сырой \"текст\"", "a\"b\\c"}));
}

// Every literal the back end passes to a translating call is a dictionary key with English, and so
// is every Russian literal anywhere in the back end (tables translated later, error texts kept in
// constants), but for the few Russian data texts listed above.
TEST(I18nSources, BackEndTextsHaveEnglish) {
  ASSERT_FALSE(backend_sources().empty());
  std::vector<std::string> missing;
  std::size_t translated = 0;
  for (const auto& file : backend_sources()) {
    if (file.rel.starts_with("src/i18n/")) continue;
    const auto tokens = lex_cpp(file.text);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      const auto& t = tokens[k];
      if (t.kind == Token::kText && has_cyrillic(t.text) && !has_english(t.text) && !russian_data().contains(t.text))
        missing.push_back(file.rel + ":" + std::to_string(t.line) + ": " + t.text);
      const bool member = k > 0 && (tokens[k - 1].text == "." || tokens[k - 1].text == ">");
      if (t.kind != Token::kIdent || member || k + 1 >= tokens.size() || tokens[k + 1].text != "(" ||
          !translating_call(file.rel, t.text))
        continue;
      // The first argument: every literal in it (both arms of a choice, for example).
      int depth = 0;
      for (std::size_t j = k + 2; j < tokens.size(); ++j) {
        const auto& a = tokens[j];
        if (a.kind == Token::kPunct && (a.text == "(" || a.text == "[" || a.text == "{")) ++depth;
        if (a.kind == Token::kPunct && (a.text == ")" || a.text == "]" || a.text == "}") && depth-- == 0) break;
        if (a.kind == Token::kPunct && a.text == "," && depth == 0) break;
        if (a.kind != Token::kText) continue;
        ++translated;
        if (!has_english(a.text) && !has_cyrillic(a.text))
          missing.push_back(file.rel + ":" + std::to_string(a.line) + ": " + a.text);
      }
    }
  }
  EXPECT_GT(translated, 100u);
  EXPECT_TRUE(missing.empty()) << "texts without English:\n" << lines(missing);
}

TEST(I18nSources, RussianDataTextsAreStillThere) {
  // A listed text that left the sources leaves the list too, so the list never hides a new one.
  std::set<std::string> seen;
  for (const auto& file : backend_sources())
    for (const auto& t : lex_cpp(file.text))
      if (t.kind == Token::kText && russian_data().contains(t.text)) seen.insert(t.text);
  for (const auto& [text, why] : russian_data()) EXPECT_TRUE(seen.contains(text)) << text << " (" << why << ")";
}

namespace {

std::string js_literal(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    if (c == '\\' || c == quote) out += '\\';
    out += c;
  }
  return out + quote;
}

// The page uses a key when a script writes it as a literal (a counted phrase: its three forms) or
// the document holds it as a whole text or attribute value.
bool page_uses(const std::string& key, const std::vector<SourceFile>& page) {
  std::vector<std::string> forms;
  for (std::size_t start = 0, bar;; start = bar + 1) {
    bar = key.find('|', start);
    forms.push_back(key.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
  }
  for (const auto& f : page) {
    if (f.rel.ends_with(".html")) {
      for (std::size_t at = f.text.find(key); at != std::string::npos; at = f.text.find(key, at + 1)) {
        const char before = at == 0 ? '>' : f.text[at - 1], after = f.text[at + key.size()];
        if ((before == '>' || before == '"' || std::isspace(static_cast<unsigned char>(before))) &&
            (after == '<' || after == '"' || std::isspace(static_cast<unsigned char>(after))))
          return true;
      }
      continue;
    }
    bool all = true;
    for (const auto& form : forms)
      all = all && (f.text.find(js_literal(form, '\'')) != std::string::npos ||
                    f.text.find(js_literal(form, '"')) != std::string::npos ||
                    f.text.find(js_literal(form, '`')) != std::string::npos);
    if (all) return true;
  }
  return false;
}

}  // namespace

// Every English entry has a user: a literal of the back end or a text of the page. The few entries
// no screen shows yet are listed; a listed entry may be in use already, an unlisted one must be.
TEST(I18nSources, EveryEntryIsUsed) {
  static const std::set<std::string> awaiting_their_page{
      "0 Б",
      "Zelvora работает в трее",
      "Выбирай, что надеть: свои моды и новые из каталога",
      "Значок возле часов: открыть программу, запустить Dota, сменить профиль или выйти.",
      "Не задан сервер обновлений",
      "Размер файла {0} не совпал",
      "Удалено неиспользуемых модов: {0}",
  };
  std::set<std::string> backend;
  for (const auto& file : backend_sources())
    for (const auto& t : lex_cpp(file.text))
      if (t.kind == Token::kText) backend.insert(t.text);
  for (const auto& key : awaiting_their_page) EXPECT_TRUE(dict().contains(key)) << "listed but not an entry: " << key;
  std::vector<std::string> unused;
  for (const auto& [key, value] : dict().items()) {
    if (backend.contains(key) || page_uses(key, page_sources()) || awaiting_their_page.contains(key)) continue;
    unused.push_back(key);
  }
  EXPECT_TRUE(unused.empty()) << "entries nothing uses:\n" << lines(unused);
}
