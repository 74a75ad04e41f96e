#include "core/secret_mask.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <utility>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"

namespace tessary::core {

namespace {

constexpr std::array<std::string_view, 8> kSecretKeys = {
    "password", "confirmpassword", "token", "accesstoken", "refreshtoken", "totpcode", "jwt", "idtoken",
};
constexpr std::string_view kBearer = "Bearer ";

bool is_bearer_text(const json::Value& value) {
  const auto text = value.string_if();
  return text.has_value() && text->starts_with(kBearer);
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_bare_value(char c) {
  return c == '&' || c == ',' || c == ';' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Masks the value of a secret pair whose key ends at `pos`; returns where to go on scanning.
std::size_t mask_pair_value(std::string_view text, std::size_t pos, std::string& out) {
  std::size_t i = pos;
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i >= text.size() || (text[i] != ':' && text[i] != '=')) return pos;
  ++i;
  while (i < text.size() && is_blank(text[i])) ++i;
  out.append(text.substr(pos, i - pos));
  std::size_t end = i;
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
    const char quote = text[i];
    out += quote;
    end = i + 1;
    while (end < text.size() && text[end] != quote) end += text[end] == '\\' ? 2 : 1;
    end = std::min(end, text.size());
    out += kMaskedSecret;
    return end;
  }
  while (end < text.size() && !ends_bare_value(text[end])) ++end;
  if (end > i) out += kMaskedSecret;
  return end;
}

std::string mask_secret_pairs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i).starts_with(kBearer)) {
      // The token runs to the next blank, quote or separator.
      out += kBearer;
      i += kBearer.size();
      const std::size_t start = i;
      while (i < text.size() && !ends_bare_value(text[i]) && text[i] != '"' && text[i] != '\'') ++i;
      if (i > start) out += kMaskedSecret;
      continue;
    }
    if (!is_word_char(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_word_char(text[end])) ++end;
    out.append(text.substr(i, end - i));
    i = is_secret_key(text.substr(i, end - i)) ? mask_pair_value(text, end, out) : end;
  }
  return out;
}

}  // namespace

bool is_secret_key(std::string_view key) {
  std::string folded;
  for (char c : key) {
    if (c != '_' && c != '-') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (auto secret : kSecretKeys) {
    if (folded == secret) return true;
  }
  return false;
}

json::Value mask_secrets(json::Value value) {
  if (auto* array = value.array_if()) {
    for (auto& element : *array) element = mask_secrets(std::move(element));
  } else if (auto* object = value.object_if()) {
    for (auto& [key, member] : *object) member = is_secret_key(key) ? json::Value(kMaskedSecret) : mask_secrets(std::move(member));
  } else if (is_bearer_text(value)) {
    value = json::Value(kMaskedSecret);
  }
  return value;
}

std::string mask_secrets_in_text(std::string_view body) {
  if (auto value = json::parse(body)) return json::to_compact(mask_secrets(std::move(*value)));
  return mask_secret_pairs(body);
}

// One form a byte of a secret may take in a line; a form of hexadecimal
// digits matches in either case.
struct ByteForm {
  std::string text;
  bool any_case = false;
};

// The forms of each byte of one secret: as it stands first, then %-encoded,
// then escaped as JSON texts and log lines escape it.
struct SecretForms {
  std::string secret;
  std::vector<std::vector<ByteForm>> bytes;
};

namespace {

std::vector<ByteForm> forms_of(unsigned char c) {
  std::vector<ByteForm> forms{{std::string(1, static_cast<char>(c)), false}, {fmt::format("%{:02X}", c), true}};
  switch (c) {
    case '"':
    case '\\':
    case '/':
      forms.push_back({std::string{'\\', static_cast<char>(c)}, false});
      break;
    case '\b':
      forms.push_back({"\\b", false});
      break;
    case '\f':
      forms.push_back({"\\f", false});
      break;
    case '\n':
      forms.push_back({"\\n", false});
      break;
    case '\r':
      forms.push_back({"\\r", false});
      break;
    case '\t':
      forms.push_back({"\\t", false});
      break;
    case '\0':
      forms.push_back({"\\0", false});
      break;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7f) {
    forms.push_back({fmt::format("\\u{:04x}", c), true});
    forms.push_back({fmt::format("\\u{{{:x}}}", c), true});
  }
  return forms;
}

SecretForms secret_forms(std::string secret) {
  SecretForms out;
  out.bytes.reserve(secret.size());
  for (const char c : secret) out.bytes.push_back(forms_of(static_cast<unsigned char>(c)));
  out.secret = std::move(secret);
  return out;
}

char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

enum class Found { No, Whole, Cut };

// Whether the form stands at `at`: Whole (and where it ends), Cut when the
// text ends before the form does and what there is agrees with it, or No.
Found form_at(std::string_view text, std::size_t at, const ByteForm& form, std::size_t& end) {
  for (std::size_t k = 0; k < form.text.size(); ++k) {
    if (at + k >= text.size()) return Found::Cut;
    const char a = form.any_case ? folded(text[at + k]) : text[at + k];
    const char b = form.any_case ? folded(form.text[k]) : form.text[k];
    if (a != b) return Found::No;
  }
  end = at + form.text.size();
  return Found::Whole;
}

// Whether a form of the secret stands at `at`; `end` is where it ends (the
// longest form, when forms of different lengths fit). A byte may fit in more
// than one way ('\\' alone or "\\\\"), so every way is followed, each text
// position once per byte of the secret.
Found secret_at(std::string_view text, std::size_t at, const SecretForms& secret, std::size_t& end) {
  std::vector<std::size_t> reached{at};
  std::vector<std::size_t> next;
  bool cut = false;
  for (const auto& forms : secret.bytes) {
    next.clear();
    for (const std::size_t i : reached) {
      for (const ByteForm& form : forms) {
        std::size_t form_end = 0;
        const Found found = form_at(text, i, form, form_end);
        if (found == Found::Whole) {
          if (std::find(next.begin(), next.end(), form_end) == next.end()) next.push_back(form_end);
        } else if (found == Found::Cut) {
          cut = true;
        }
      }
    }
    if (next.empty()) return cut ? Found::Cut : Found::No;
    reached.swap(next);
  }
  end = *std::max_element(reached.begin(), reached.end());
  return Found::Whole;
}

// Whether a form of the secret may begin with this byte.
bool may_begin(char c, const SecretForms& secret) { return c == secret.secret.front() || c == '%' || c == '\\'; }

void mask_with(std::string& line, const SecretForms& secret) {
  if (secret.secret.empty()) return;
  std::string out;
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t end = 0;
    if (may_begin(line[i], secret) && secret_at(line, i, secret, end) == Found::Whole) {
      if (out.empty()) out.reserve(line.size());
      out.append(line, copied, i - copied);
      out += kMaskedSecret;
      i = copied = end;
      continue;
    }
    ++i;
  }
  if (copied == 0) return;
  out.append(line, copied, std::string::npos);
  line = std::move(out);
}

// The secrets of the live scopes, each with the number of scopes that hold it.
struct ScopedSecrets {
  std::mutex mutex;
  std::map<std::string, int, std::less<>> held;
  // What the log masks: made again whenever `held` changes.
  std::shared_ptr<const std::vector<SecretForms>> forms = std::make_shared<const std::vector<SecretForms>>();
  // Whether any is held, read without the lock.
  std::atomic<bool> any{false};
};

ScopedSecrets& scoped_secrets() {
  // Never freed: threads that log while the process ends still find it.
  static auto* secrets = new ScopedSecrets();
  return *secrets;
}

// Under the lock.
void remake_forms(ScopedSecrets& secrets) {
  auto forms = std::make_shared<std::vector<SecretForms>>();
  for (const auto& [secret, count] : secrets.held) forms->push_back(secret_forms(secret));
  // A secret that holds another is masked first, so that the shorter one
  // leaves none of the longer one's text.
  std::sort(forms->begin(), forms->end(),
            [](const SecretForms& a, const SecretForms& b) { return a.secret.size() > b.secret.size(); });
  secrets.forms = std::move(forms);
  secrets.any.store(!secrets.held.empty(), std::memory_order_release);
}

}  // namespace

std::string mask_secret_text(std::string_view line, std::string_view secret) {
  std::string out(line);
  if (!secret.empty()) mask_with(out, secret_forms(std::string(secret)));
  return out;
}

SecretTextScope::SecretTextScope(std::vector<std::string> secrets) {
  for (std::string& secret : secrets) {
    if (secret.size() >= kMinScopedSecretBytes) secrets_.push_back(std::move(secret));
  }
  if (secrets_.empty()) return;
  ScopedSecrets& scoped = scoped_secrets();
  std::lock_guard lock(scoped.mutex);
  for (const std::string& secret : secrets_) ++scoped.held[secret];
  remake_forms(scoped);
}

SecretTextScope::~SecretTextScope() {
  if (secrets_.empty()) return;
  ScopedSecrets& scoped = scoped_secrets();
  std::lock_guard lock(scoped.mutex);
  for (const std::string& secret : secrets_) {
    const auto found = scoped.held.find(secret);
    if (found != scoped.held.end() && --found->second <= 0) scoped.held.erase(found);
  }
  remake_forms(scoped);
}

bool secret_texts_held() { return scoped_secrets().any.load(std::memory_order_acquire); }

void mask_scoped_secrets(std::string& line) {
  ScopedSecrets& scoped = scoped_secrets();
  if (!scoped.any.load(std::memory_order_acquire)) return;
  std::shared_ptr<const std::vector<SecretForms>> forms;
  {
    std::lock_guard lock(scoped.mutex);
    forms = scoped.forms;
  }
  for (const SecretForms& secret : *forms) mask_with(line, secret);
}

namespace {

std::shared_ptr<const SecretForms> line_mask_forms(std::string secret) {
  return std::make_shared<const SecretForms>(secret_forms(std::move(secret)));
}

}  // namespace

SecretLineMask::SecretLineMask(std::string secret) : secret_(std::move(secret)) {}

void SecretLineMask::line(std::string_view text, const Sink& out) {
  held_ += text;
  ends_.push_back(held_.size());
  if (secret_.empty()) {
    release(held_.size(), out);
    return;
  }
  if (!forms_) forms_ = line_mask_forms(secret_);
  // From where the last search stopped: a form cut by the end of the held
  // text is looked at again now that more has come.
  std::size_t first_cut = std::string::npos;
  std::size_t i = searched_;
  while (i < held_.size()) {
    std::size_t end = 0;
    const Found found = may_begin(held_[i], *forms_) ? secret_at(held_, i, *forms_, end) : Found::No;
    if (found == Found::Whole) {
      masked_.push_back({i, end});
      i = end;
      continue;
    }
    if (found == Found::Cut && first_cut == std::string::npos) first_cut = i;
    ++i;
  }
  searched_ = first_cut == std::string::npos ? held_.size() : first_cut;
  release(searched_, out);
}

void SecretLineMask::finish(const Sink& out) { release(held_.size(), out); }

void SecretLineMask::release(std::size_t upto, const Sink& out) {
  std::sort(masked_.begin(), masked_.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  std::size_t begin = 0;
  std::size_t lines = 0;
  std::string shown;
  for (; lines < ends_.size() && ends_[lines] <= upto; ++lines) {
    const std::size_t end = ends_[lines];
    shown.clear();
    std::size_t at = begin;
    for (const Range& range : masked_) {
      const std::size_t from = std::max(range.begin, at);
      const std::size_t to = std::min(range.end, end);
      if (from >= to) continue;
      shown.append(held_, at, from - at);
      shown += kMaskedSecret;
      at = to;
    }
    shown.append(held_, at, end - at);
    out(shown);
    begin = end;
  }
  if (lines == 0) return;
  held_.erase(0, begin);
  ends_.erase(ends_.begin(), ends_.begin() + static_cast<std::ptrdiff_t>(lines));
  for (std::size_t& end : ends_) end -= begin;
  std::vector<Range> kept;
  for (const Range& range : masked_) {
    if (range.end > begin) kept.push_back({range.begin > begin ? range.begin - begin : 0, range.end - begin});
  }
  masked_ = std::move(kept);
  searched_ = searched_ > begin ? searched_ - begin : 0;
}

}  // namespace tessary::core
