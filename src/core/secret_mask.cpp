#include "core/secret_mask.hpp"

#include <array>
#include <cctype>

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

}  // namespace tessary::core
