/*
 * Turns `.env` text into process environment variables and works out where such files may lie.
 * load_env_file checks the path and its links, reads the file, checks its owner and then applies
 * the parsed entries whose keys are launcher settings. parse_env_text starts an EntryReader at
 * each line and uses its end position to step over values that span lines. The two search
 * functions share one walk up the parents and load nothing themselves. Set variables are never
 * replaced, so with several files the one loaded first wins.
 */
#include "core/env_file.hpp"

#include <fmt/core.h>

#include <cstdint>

#include "base/path_text.hpp"
#include "core/config_keys.hpp"
#include "core/logging.hpp"
#include "model/json_text_reader.hpp"
#include "platform/environment.hpp"
#include "platform/file_owner.hpp"

namespace tessary::core {

namespace {

constexpr std::string_view kEnvFileName = ".env";
// A `.env` file is a few lines; a larger one is not read.
constexpr std::size_t kMaxEnvFileBytes = std::size_t{1} << 20;

// Counting '\r' as a blank lets files with CRLF line ends work: the '\r' before '\n' is dropped
// like a trailing space.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_key_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_key_char(char c) { return is_key_start(c) || (c >= '0' && c <= '9') || c == '.'; }

// Reads one entry from the text, starting at a line's first byte.
class EntryReader {
 public:
  EntryReader(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

  // The entry of this line, or none for a comment, a blank or a bad line.
  std::optional<EnvEntry> read() {
    skip_blanks();
    if (at_line_end() || peek() == '#') return std::nullopt;
    // A blank must follow the word, so "export A=1" gives the key "A", while "exported=1" keeps
    // its whole key.
    if (text_.substr(pos_).starts_with("export") && pos_ + 6 < text_.size() && is_blank(text_[pos_ + 6])) {
      pos_ += 6;
      skip_blanks();
    }
    EnvEntry entry;
    if (pos_ >= text_.size() || !is_key_start(text_[pos_])) return std::nullopt;
    const std::size_t key_start = pos_;
    while (pos_ < text_.size() && is_key_char(text_[pos_])) ++pos_;
    entry.key = text_.substr(key_start, pos_ - key_start);
    skip_blanks();
    // At the end of the text peek gives '\n', so a key with no '=' is refused here without reading
    // out of bounds.
    if (peek() != '=') return std::nullopt;
    ++pos_;
    skip_blanks();
    const char quote = peek();
    if (quote == '\'' || quote == '"') {
      auto value = quoted(quote);
      if (!value) return std::nullopt;
      skip_blanks();
      // Text after the closing quote spoils the entry: `A="x" # note` is accepted, `A="x"y` is
      // not.
      if (!at_line_end() && peek() != '#') return std::nullopt;
      entry.value = std::move(*value);
    } else {
      entry.value = unquoted();
    }
    // Environment strings end at a NUL, so a value holding one would be cut short. The key needs
    // no such check, as is_key_char admits ASCII alone.
    if (entry.value.find('\0') != std::string::npos || !json::is_valid_utf8(entry.value)) return std::nullopt;
    return entry;
  }

  // Where the entry's text ended (a quoted value may span lines).
  std::size_t pos() const { return pos_; }

 private:
  // Past the end it answers '\n', which makes the end of the text behave as a line end for every
  // caller.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\n'; }
  bool at_line_end() const { return peek() == '\n'; }
  void skip_blanks() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  }

  // Starts on the opening quote and stops just after the closing one. Line feeds are taken as
  // ordinary characters. Without a closing quote the result is none, and parse_env_text resumes at
  // the line after the entry's first.
  std::optional<std::string> quoted(char quote) {
    std::string out;
    for (++pos_; pos_ < text_.size(); ++pos_) {
      const char c = text_[pos_];
      if (c == quote) {
        ++pos_;
        return out;
      }
      if (c == '\\' && quote == '"' && pos_ + 1 < text_.size()) {
        // Stepping onto the escaped character here keeps `\"` from ending the value.
        out += escaped(text_[++pos_]);
      } else {
        out += c;
      }
    }
    return std::nullopt;
  }

  static std::string escaped(char c) {
    switch (c) {
      case 'n':
        return "\n";
      case 'r':
        return "\r";
      case 't':
        return "\t";
      case '\\':
      case '"':
      case '\'':
      case '$':
        return std::string(1, c);
      default:
        // An unknown escape keeps its backslash: `C:\dir` in double quotes stays `C:\dir`, while
        // `C:\new` gets a line feed.
        return std::string{'\\', c};
    }
  }

  // `end` moves only past non-blank characters, so trailing blanks fall away while inner ones
  // stay. In `a b  # c` it stops after "b" and the value is "a b"; in `a#b` the '#' follows no
  // blank and is kept.
  std::string unquoted() {
    const std::size_t start = pos_;
    std::size_t end = start;
    while (!at_line_end()) {
      if (peek() == '#' && pos_ > start && is_blank(text_[pos_ - 1])) break;
      ++pos_;
      if (!is_blank(text_[pos_ - 1])) end = pos_;
    }
    return std::string(text_.substr(start, end - start));
  }

  // A view of the caller's text, which must outlive the reader; the entry's strings are copies.
  std::string_view text_;
  std::size_t pos_;
};

std::size_t next_line(std::string_view text, std::size_t pos) {
  const std::size_t nl = text.find('\n', pos);
  return nl == std::string_view::npos ? text.size() : nl + 1;
}

// `dir` and then its parents, at most `limit` folders.
std::vector<std::filesystem::path> folder_and_parents(std::filesystem::path dir, std::size_t limit) {
  // "/a/b/" names the same folder as "/a/b".
  if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
  // Nearest folder first: "/a/b" gives "/a/b", "/a" and "/". The root is its own parent, which
  // ends the loop. A relative "a/b" gives "a/b" and "a", then stops at the empty path.
  std::vector<std::filesystem::path> out;
  while (!dir.empty() && out.size() < limit) {
    out.push_back(dir);
    auto parent = dir.parent_path();
    if (parent == dir) break;
    dir = std::move(parent);
  }
  return out;
}

// Follows links, and a failed check counts as no file.
bool names_regular_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::vector<EnvEntry> parse_env_text(std::string_view text) {
  // Left in place, the mark would be taken for the start of the first key and lose that entry.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<EnvEntry> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    EntryReader reader(text, pos);
    auto entry = reader.read();
    // A bad entry costs only the line where it began.
    pos = next_line(text, entry ? reader.pos() : pos);
    if (entry) out.push_back(std::move(*entry));
  }
  return out;
}

std::optional<std::string> env_file_distrust(const platform::OwnedFileText& file) {
  // The owner compared is the one delivered with the bytes, so the verdict concerns the file that
  // was read.
  const std::uint32_t user = platform::current_user_id();
  if (file.owner != user && file.owner != platform::kAdministratorUserId) {
    return fmt::format("owned by user {}, not by {} or root", file.owner, user);
  }
  if (file.writable_by_others) return std::string("writable by other users");
  return std::nullopt;
}

std::optional<std::string> env_link_distrust(const std::filesystem::path& path) {
  const auto owners = platform::file_owners();
  const std::uint32_t user = owners->current_user();
  std::filesystem::path at = path;
  // As many links as the system follows at most.
  for (int hop = 0; hop < 40; ++hop) {
    auto entry = owners->entry(at);
    // The chain ends at the first entry that is not a link; the file itself is judged by
    // env_file_distrust.
    if (!entry || !*entry || !(*entry)->is_link) return std::nullopt;
    const std::uint32_t owner = (*entry)->owner;
    if (owner != user && owner != platform::kAdministratorUserId) {
      return fmt::format("reached through a link of user {}, not of {} or root", owner, user);
    }
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
    if (ec) return std::nullopt;
    // A relative target counts from the link's own folder: "/a/.env" pointing to "../b/env" leads
    // to "/a/../b/env".
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return std::nullopt;
}

void load_env_file(const std::filesystem::path& path) {
  if (!names_regular_file(path)) return;
  auto reason = env_link_distrust(path);
  auto file = platform::read_file_with_owner(path, kMaxEnvFileBytes);
  // Comes before the reason is logged, so an unreadable file stays silent even when its link is
  // distrusted.
  if (!file) return;
  if (!reason) reason = env_file_distrust(*file);
  if (reason) {
    log_line_owned(fmt::format("[launcher.config] skipped {}: {}", base::utf8_of(path), *reason));
    return;
  }
  for (const auto& entry : parse_env_text(file->bytes)) {
    if (is_configuration_key(entry.key)) {
      // Entries are applied in file order, which is why the first of two equal keys wins.
      platform::set_env_if_unset(entry.key, entry.value);
    } else {
      log_line_owned(
          fmt::format("[launcher.config] ignored {} in {}: not a launcher setting", entry.key, base::utf8_of(path)));
    }
  }
}

std::optional<std::filesystem::path> find_env_file(const std::filesystem::path& start) {
  for (const auto& dir : folder_and_parents(start, SIZE_MAX)) {
    auto candidate = dir / kEnvFileName;
    if (names_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> env_file_candidates(const std::filesystem::path& base) {
  std::vector<std::filesystem::path> out;
  // Existence is not checked here; load_env_file passes over paths that name no regular file.
  for (const auto& dir : folder_and_parents(base, 5)) out.push_back(dir / kEnvFileName);
  return out;
}

}  // namespace tessary::core
