#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/json_value.hpp"

namespace tessary::core {

// Keeps passwords, tokens and second-factor codes out of log lines.
//
// A key is secret when, with '_' and '-' removed and letters compared without
// case, it is one of: password, confirmpassword, token, accesstoken,
// refreshtoken, totpcode, jwt, idtoken. So "password", "confirmPassword",
// "token", "accessToken", "access_token", "refreshToken", "refresh_token",
// "totpCode", "totp_code", "jwt" and "id_token" are all secret. A secret's
// value, whatever it is (null included), is replaced by "***", and so is every
// text value that begins with "Bearer ".

inline constexpr std::string_view kMaskedSecret = "***";

bool is_secret_key(std::string_view key);

// The value with the value of every secret key, and every text starting with
// "Bearer ", replaced, at any depth of objects and arrays.
json::Value mask_secrets(json::Value value);

// A body for a log line: a JSON body is masked as a value and written
// compact; any other text (a cut-off document, a form or query string) has
// the values of `key: value`, `"key": "value"` and `key=value` pairs masked
// where the key is secret, and the token after every "Bearer ".
std::string mask_secrets_in_text(std::string_view body);

// --- secrets by their text
//
// A secret's text is found in a line in any of the forms a line may carry it
// in, each of its bytes as it stands, %-encoded (%2F or %2f) or JSON-escaped
// (\" \\ \/ \n \u001b …), and each occurrence is replaced by "***".

// The line with every occurrence of `secret` (when not empty) masked.
std::string mask_secret_text(std::string_view line, std::string_view secret);

// While it lives, the texts of the secrets that a request in flight carries
// (a password, an access token) are masked in every line that the log writes
// (logging.hpp), of any thread, wherever they appear in it: a server that
// echoes a password under another member's name or inside a longer text
// gets it masked all the same. Texts shorter than kMinScopedSecretBytes are
// not looked for: they would be found inside ordinary words of every line
// (the members that hold them are masked by their keys all the same). Scopes
// nest and overlap freely; a text stays masked until the last scope that
// holds it ends.
inline constexpr std::size_t kMinScopedSecretBytes = 4;

class SecretTextScope {
 public:
  explicit SecretTextScope(std::vector<std::string> secrets);
  explicit SecretTextScope(std::string_view secret) : SecretTextScope(std::vector<std::string>{std::string(secret)}) {}
  SecretTextScope(const SecretTextScope&) = delete;
  SecretTextScope& operator=(const SecretTextScope&) = delete;
  ~SecretTextScope();

 private:
  std::vector<std::string> secrets_;
};

// The line with every secret text that a live SecretTextScope holds masked;
// `line` as it is while none lives. For the log function.
void mask_scoped_secrets(std::string& line);
// Whether a live SecretTextScope holds a secret.
bool secret_texts_held();

// The forms that a secret's text may take in a line (secret_mask.cpp).
struct SecretForms;

// Masks one secret in a stream of lines (the game's output: its lines and the
// pieces of lines longer than their cap), also where it is cut by the
// stream's breaks between lines: the secret's text is looked for in the lines
// put together, and each line shows "***" for its part of it. A line whose
// end may be the start of the secret is held back until the next line (or
// the stream's end) tells whether it is; lines go out in their order, each
// once. Without a secret, every line goes out as it came.
class SecretLineMask {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit SecretLineMask(std::string secret);

  // One line of the stream; the lines that are done go to `out`.
  void line(std::string_view text, const Sink& out);
  // The stream ended: the lines held back go to `out`.
  void finish(const Sink& out);

 private:
  struct Range {
    std::size_t begin;
    std::size_t end;
  };
  void release(std::size_t upto, const Sink& out);

  std::string secret_;
  std::shared_ptr<const SecretForms> forms_;
  // The lines held back, put together, and where each ends.
  std::string held_;
  std::vector<std::size_t> ends_;
  // The parts of `held_` that are the secret's.
  std::vector<Range> masked_;
  // Where the search goes on: before it no secret can begin any more.
  std::size_t searched_ = 0;
};

}  // namespace tessary::core
