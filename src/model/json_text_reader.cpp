#include "model/json_text_reader.hpp"

#include <charconv>
#include <climits>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8_codepoint.hpp"
#include "model/json_describe.hpp"

namespace tessary::model::json {

namespace {

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Eight bytes of text as one word, the first byte lowest.
std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The high bit of each byte of `w` that equals `byte`. Only the lowest mark is
// exact (a borrow can mark a byte above it), and only the lowest is used.
std::uint64_t bytes_equal(std::uint64_t w, unsigned char byte) {
  const std::uint64_t x = w ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighs;
}

// Marks a quote, a backslash or a control byte: where a run of plain string
// text ends.
std::uint64_t string_stops(std::uint64_t w) {
  return bytes_equal(w, '"') | bytes_equal(w, '\\') | ((w - kOnes * 0x20) & ~w & kHighs);
}

// The index of the byte whose high bit is the lowest set in `marks` (not 0).
std::size_t first_marked(std::uint64_t marks) { return static_cast<std::size_t>(__builtin_ctzll(marks)) / 8; }

bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The index of the first byte at or after `i` that is not white space.
inline std::size_t skip_blanks(const char* text, std::size_t i, std::size_t n) {
  while (i < n && is_blank(text[i])) ++i;
  return i;
}

#if defined(__SSE2__)
// Sixteen bytes of text.
__m128i load_block(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// A bit for each of the sixteen bytes that equals `byte`.
unsigned block_equal(__m128i v, char byte) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(byte))));
}
#endif

// The first quote or backslash at or after `p` (or `end`).
const char* find_quote_or_backslash(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i v = load_block(p);
    const unsigned marks = block_equal(v, '"') | block_equal(v, '\\');
    if (marks != 0) return p + __builtin_ctz(marks);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    const std::uint64_t w = load_word(p);
    const std::uint64_t marks = bytes_equal(w, '"') | bytes_equal(w, '\\');
    if (marks != 0) return p + first_marked(marks);
    p += 8;
  }
  while (p < end && *p != '"' && *p != '\\') ++p;
  return p;
}

// Where a run of plain string text that starts at `i` ends: the first quote,
// backslash or control byte, or `n`. Bytes past ASCII in the run set a high
// bit of `high`.
std::size_t plain_run_end(const char* text, std::size_t i, std::size_t n, std::uint64_t& high) {
#if defined(__SSE2__)
  while (n - i >= 16) {
    const __m128i v = load_block(text + i);
    // A byte is a control byte when the smaller of it and 0x1F is itself.
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const unsigned stops =
        block_equal(v, '"') | block_equal(v, '\\') | static_cast<unsigned>(_mm_movemask_epi8(controls));
    const auto past_ascii = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (stops != 0) {
      const auto k = static_cast<unsigned>(__builtin_ctz(stops));
      if ((past_ascii & ((1u << k) - 1)) != 0) high = kHighs;
      return i + k;
    }
    if (past_ascii != 0) high = kHighs;
    i += 16;
  }
#endif
  while (n - i >= 8) {
    const std::uint64_t w = load_word(text + i);
    const std::uint64_t stops = string_stops(w);
    if (stops != 0) {
      const std::size_t k = first_marked(stops);
      high |= w & ((std::uint64_t{1} << (8 * k)) - 1);
      return i + k;
    }
    high |= w;
    i += 8;
  }
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '"' || b == '\\' || b < 0x20) break;
    high |= b;
    ++i;
  }
  return i;
}

// The number of bits set in a 16-bit mask, without a call.
std::uint32_t bits_set(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return (x + (x >> 8)) & 0x1Fu;
}

bool is_bracket_or_quote(char c) { return c == '"' || c == '[' || c == ']' || c == '{' || c == '}'; }

// Inside a container: passes the commas, blanks and scalar bytes before the
// next quote or bracket, counting the commas and noting whether any scalar
// byte was among them.
const char* pass_scalars(const char* p, const char* end, std::uint32_t& commas, bool& any) {
  // Most runs between strings are a byte or two: those a byte at a time.
  for (const char* const first_bytes = end - p > 8 ? p + 8 : end; p < first_bytes; ++p) {
    if (is_bracket_or_quote(*p)) return p;
    if (*p == ',') {
      ++commas;
    } else if (!is_blank(*p)) {
      any = true;
    }
  }
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i v = load_block(p);
    // '[' and '{', and ']' and '}', differ only in the bit 0x20.
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const unsigned stops = block_equal(v, '"') | block_equal(folded, '{') | block_equal(folded, '}');
    const unsigned before = stops == 0 ? 0xFFFFu : (1u << __builtin_ctz(stops)) - 1;
    const unsigned comma = block_equal(v, ',');
    const unsigned blank = block_equal(v, ' ') | block_equal(v, '\n') | block_equal(v, '\t') | block_equal(v, '\r');
    commas += bits_set(comma & before);
    if ((~(comma | blank) & before) != 0) any = true;
    if (stops != 0) return p + __builtin_ctz(stops);
    p += 16;
  }
#endif
  for (; p < end && !is_bracket_or_quote(*p); ++p) {
    if (*p == ',') {
      ++commas;
    } else if (!is_blank(*p)) {
      any = true;
    }
  }
  return p;
}

// The cheap first look at a document: the brackets and strings only, to count
// the elements or members of every array and object in the order their
// brackets open. A well-formed document always passes; a text that does not
// pass is read again strictly for its exact failure, and one that passes but
// is malformed elsewhere fails in the strict build that follows.
bool measure_shape(std::string_view text, std::vector<std::uint32_t>& sizes) {
  struct Open {
    std::uint32_t slot;
    bool any;
  };
  Open open[TextReader::kMaxDepth];
  int depth = 0;
  bool root_closed = false;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    switch (*p) {
      case '"':
        if (root_closed) return false;
        if (depth > 0) open[depth - 1].any = true;
        for (++p;;) {
          p = find_quote_or_backslash(p, end);
          if (p >= end) return false;
          if (*p == '"') break;
          // An escape: the backslash and the byte it escapes.
          if (end - p < 2) return false;
          p += 2;
        }
        ++p;
        continue;
      case '[':
      case '{':
        if (root_closed || depth >= TextReader::kMaxDepth - 1) return false;
        if (depth > 0) open[depth - 1].any = true;
        open[depth++] = Open{static_cast<std::uint32_t>(sizes.size()), false};
        sizes.push_back(0);
        ++p;
        continue;
      case ']':
      case '}': {
        if (depth == 0) return false;
        const Open closed = open[--depth];
        if (closed.any) ++sizes[closed.slot];
        root_closed = depth == 0;
        ++p;
        continue;
      }
      default:
        if (depth > 0) {
          Open& top = open[depth - 1];
          p = pass_scalars(p, end, sizes[top.slot], top.any);
          continue;
        }
        // Outside every container: blanks, or the one scalar of the document.
        if (is_blank(*p)) {
          ++p;
          continue;
        }
        if (root_closed || *p == ',') return false;
        ++p;
        continue;
    }
  }
  return depth == 0;
}

// An integer of at most 18 digits at `p` (not at `end`): its sign and
// magnitude, and where it ends. Null, reading nothing, when the number there
// is of another form (a fraction, an exponent, a leading zero, a longer
// integer, "-0").
const char* read_short_integer(const char* p, const char* end, bool& negative, std::uint64_t& magnitude) {
  negative = *p == '-';
  if (negative && ++p == end) return nullptr;
  std::uint64_t value = 0;
  if (*p == '0') {
    // "0" alone; "-0" is a double and goes the full way.
    if (negative) return nullptr;
    ++p;
  } else {
    const char* const first = p;
    const char* const last = end - p > 18 ? p + 18 : end;
    for (; p < last; ++p) {
      const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
      if (digit > 9) break;
      value = value * 10 + digit;
    }
    if (p == first) return nullptr;
  }
  if (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (is_digit(c) || c == '.' || (c | 0x20) == 'e') return nullptr;
  }
  magnitude = value;
  return p;
}

Value short_integer_value(bool negative, std::uint64_t magnitude) {
  return negative ? Value(-static_cast<std::int64_t>(magnitude)) : Value(magnitude);
}

// The decimal exponent of the leading digit of a number text ("123.4e5" gives 7).
// Only its sign matters to tell an overflow from an underflow.
long long leading_exponent(std::string_view text) {
  std::size_t i = (text[0] == '-') ? 1 : 0;
  long long lead = 0;
  bool found = false;
  long long int_digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (!found && text[i] != '0') found = true;
    if (found) ++int_digits;
  }
  if (found) lead = int_digits - 1;
  if (i < text.size() && text[i] == '.') {
    ++i;
    long long zeros = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      if (!found) {
        if (text[i] == '0') {
          ++zeros;
        } else {
          found = true;
          lead = -(zeros + 1);
        }
      }
    }
  }
  long long exp = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    for (; i < text.size() && is_digit(text[i]); ++i) {
      if (exp < 1'000'000'000LL) exp = exp * 10 + (text[i] - '0');
    }
    if (neg) exp = -exp;
  }
  return lead + exp;
}

}  // namespace

Value Number::to_value() const {
  switch (kind) {
    case Kind::UInt:
      return Value(u);
    case Kind::Int:
      return Value(i);
    case Kind::Double:
      return Value(d);
  }
  return Value();
}

int TextReader::skip_whitespace() {
  if (index_ < data_.size() && !is_blank(data_[index_])) return static_cast<unsigned char>(data_[index_]);
  index_ = skip_blanks(data_.data(), index_, data_.size());
  return at_end() ? -1 : static_cast<unsigned char>(data_[index_]);
}

Position TextReader::position() const {
  Position pos;
  const std::size_t upto = index_ < data_.size() ? index_ : data_.size();
  for (std::size_t i = 0; i < upto; ++i) {
    if (data_[i] == '\n') {
      ++pos.line;
      pos.column = 0;
    } else {
      ++pos.column;
    }
  }
  return pos;
}

Position TextReader::peek_position() const {
  TextReader ahead(data_);
  ahead.index_ = index_ + 1 < data_.size() ? index_ + 1 : data_.size();
  return ahead.position();
}

JsonError TextReader::error(ErrorCode code) const { return JsonError{std::string(error_code_text(code)), position()}; }

JsonError TextReader::peek_error(ErrorCode code) const {
  return JsonError{std::string(error_code_text(code)), peek_position()};
}

JsonError TextReader::fix_position(JsonError err) const {
  if (!err.position) err.position = position();
  return err;
}

JsonStatus TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    const int c = next();
    if (c < 0) return fail(ErrorCode::EofWhileParsingValue);
    if (c != static_cast<unsigned char>(expected)) return fail(ErrorCode::ExpectedSomeIdent);
  }
  return {};
}

JsonResult<std::uint16_t> TextReader::decode_hex_escape() {
  if (data_.size() - index_ < 4) {
    index_ = data_.size();
    return fail(ErrorCode::EofWhileParsingString);
  }
  std::uint16_t value = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(static_cast<unsigned char>(data_[index_]));
    ++index_;
    if (h < 0) return fail(ErrorCode::InvalidEscape);
    value = static_cast<std::uint16_t>((value << 4) | h);
  }
  return value;
}

JsonStatus TextReader::parse_escape(std::string* out) {
  const int c = next();
  if (c < 0) return fail(ErrorCode::EofWhileParsingString);
  char plain;
  switch (c) {
    case '"':
      plain = '"';
      break;
    case '\\':
      plain = '\\';
      break;
    case '/':
      plain = '/';
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u': {
      std::uint32_t cp = TRY(decode_hex_escape());
      // A skipped string only has to be well formed; surrogates are checked
      // where the text is decoded.
      if (out == nullptr) return {};
      if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(ErrorCode::LoneLeadingSurrogateInHexEscape);
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        int c2 = next();
        if (c2 < 0) return fail(ErrorCode::EofWhileParsingString);
        if (c2 != '\\') return fail(ErrorCode::UnexpectedEndOfHexEscape);
        c2 = next();
        if (c2 < 0) return fail(ErrorCode::EofWhileParsingString);
        if (c2 != 'u') return fail(ErrorCode::UnexpectedEndOfHexEscape);
        const std::uint32_t second = TRY(decode_hex_escape());
        if (second < 0xDC00 || second > 0xDFFF) return fail(ErrorCode::LoneLeadingSurrogateInHexEscape);
        cp = (((cp - 0xD800) << 10) | (second - 0xDC00u)) + 0x10000;
      }
      base::append_utf8(*out, cp);
      return {};
    }
    default:
      return fail(ErrorCode::InvalidEscape);
  }
  if (out != nullptr) out->push_back(plain);
  return {};
}

JsonResult<std::string_view> TextReader::scan_string(std::string* out) {
  const std::size_t n = data_.size();
  const char* const text = data_.data();
  std::size_t run = index_;
  bool utf8_ok = true;
  bool decoded = false;
  for (;;) {
    // A run of plain text; `high` notes bytes past ASCII.
    std::uint64_t high = 0;
    index_ = plain_run_end(text, index_, n, high);
    if (index_ == n) return fail(ErrorCode::EofWhileParsingString);
    const auto b = static_cast<unsigned char>(text[index_]);
    if (b == '"' || b == '\\') {
      const std::string_view segment = data_.substr(run, index_ - run);
      // Escapes add only whole sequences, so the text is well-formed exactly
      // when every run between them is.
      if (utf8_ok && (high & kHighs) != 0) utf8_ok = is_valid_utf8(segment);
      if (out != nullptr && (decoded || b == '\\')) {
        if (!decoded) out->clear();
        out->append(segment);
        decoded = true;
      }
      ++index_;
      if (b == '"') {
        if (!utf8_ok) return fail(ErrorCode::InvalidUnicodeCodePoint);
        if (decoded) return std::string_view(*out);
        return segment;
      }
      TRY(parse_escape(out));
      run = index_;
      continue;
    }
    ++index_;
    return fail(ErrorCode::ControlCharacterWhileParsingString);
  }
}

JsonStatus TextReader::parse_string(std::string& out) {
  out.clear();
  const std::string_view text = TRY(scan_string(&out));
  if (text.data() != out.data()) out.assign(text);
  return {};
}

JsonResult<Number> TextReader::scan_number(bool positive, std::size_t start, bool convert) {
  int c = next();
  if (c < 0) return fail(ErrorCode::EofWhileParsingValue);
  std::uint64_t sig = 0;
  bool int_overflow = false;
  bool nonzero = false;
  if (c == '0') {
    if (is_digit(peek())) return peek_fail(ErrorCode::InvalidNumber);
  } else if (c >= '1' && c <= '9') {
    sig = static_cast<std::uint64_t>(c - '0');
    nonzero = true;
    for (int p = peek(); is_digit(p); p = peek()) {
      const auto d = static_cast<std::uint64_t>(p - '0');
      if (!int_overflow) {
        if (sig > (UINT64_MAX - d) / 10) {
          int_overflow = true;
        } else {
          sig = sig * 10 + d;
        }
      }
      eat();
    }
  } else {
    return fail(ErrorCode::InvalidNumber);
  }
  bool is_float = int_overflow;
  int p = peek();
  if (p == '.') {
    eat();
    is_float = true;
    bool any = false;
    for (p = peek(); is_digit(p); p = peek()) {
      if (p != '0') nonzero = true;
      eat();
      any = true;
    }
    if (!any) {
      return at_end() ? peek_fail(ErrorCode::EofWhileParsingValue) : peek_fail(ErrorCode::InvalidNumber);
    }
  }
  if (p == 'e' || p == 'E') {
    eat();
    is_float = true;
    bool positive_exp = true;
    p = peek();
    if (p == '+') {
      eat();
    } else if (p == '-') {
      eat();
      positive_exp = false;
    }
    const int first = next();
    if (first < 0) return fail(ErrorCode::EofWhileParsingValue);
    if (!is_digit(first)) return fail(ErrorCode::InvalidNumber);
    std::int32_t exp = first - '0';
    bool exp_overflow = false;
    for (p = peek(); is_digit(p); p = peek()) {
      eat();
      if (exp_overflow) continue;
      const int d = p - '0';
      if (exp > (INT32_MAX - d) / 10) {
        exp_overflow = true;
        if (convert && nonzero && positive_exp) return fail(ErrorCode::NumberOutOfRange);
      } else {
        exp = exp * 10 + d;
      }
    }
  }
  Number num;
  if (!convert) return num;
  if (!is_float) {
    if (positive) {
      num.kind = Number::Kind::UInt;
      num.u = sig;
      return num;
    }
    if (sig == 0) {
      num.kind = Number::Kind::Double;
      num.d = -0.0;
      return num;
    }
    if (sig <= (1ULL << 63)) {
      num.kind = Number::Kind::Int;
      num.i = sig == (1ULL << 63) ? INT64_MIN : -static_cast<std::int64_t>(sig);
      return num;
    }
  }
  const std::string_view text = data_.substr(start, index_ - start);
  double value = 0.0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    if (nonzero && leading_exponent(text) >= 0) return fail(ErrorCode::NumberOutOfRange);
    value = positive ? 0.0 : -0.0;
  }
  num.kind = Number::Kind::Double;
  num.d = value;
  return num;
}

bool TextReader::short_integer(Value* out) {
  const char* const end = data_.data() + data_.size();
  bool negative = false;
  std::uint64_t magnitude = 0;
  const char* const after = read_short_integer(data_.data() + index_, end, negative, magnitude);
  if (after == nullptr) return false;
  if (out != nullptr) *out = short_integer_value(negative, magnitude);
  index_ = static_cast<std::size_t>(after - data_.data());
  return true;
}

JsonResult<Number> TextReader::parse_number(bool positive, std::size_t start) {
  return scan_number(positive, start, true);
}

JsonStatus TextReader::parse_object_colon() {
  const int c = skip_whitespace();
  if (c == ':') {
    eat();
    return {};
  }
  if (c >= 0) return peek_fail(ErrorCode::ExpectedColon);
  return peek_fail(ErrorCode::EofWhileParsingObject);
}

JsonResult<int> TextReader::before_item(bool& first, char close, ErrorCode comma_or_end, ErrorCode eof) {
  int c = skip_whitespace();
  if (c == close) return kContainerEnd;
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c >= 0 && first) {
    first = false;
  } else if (c >= 0) {
    return peek_fail(comma_or_end);
  } else {
    return peek_fail(eof);
  }
  if (c == close) return peek_fail(ErrorCode::TrailingComma);
  return c;
}

JsonResult<bool> TextReader::next_element(bool& first) {
  const int c = TRY(before_item(first, ']', ErrorCode::ExpectedListCommaOrEnd, ErrorCode::EofWhileParsingList));
  if (c == kContainerEnd) return false;
  if (c < 0) return peek_fail(ErrorCode::EofWhileParsingValue);
  return true;
}

JsonResult<bool> TextReader::next_key(bool& first, std::string* key) {
  const int c = TRY(before_item(first, '}', ErrorCode::ExpectedObjectCommaOrEnd, ErrorCode::EofWhileParsingObject));
  if (c == kContainerEnd) return false;
  if (c == '"') {
    eat();
    if (key == nullptr) {
      TRY(scan_string(nullptr));
      return true;
    }
    key->clear();
    const std::string_view text = TRY(scan_string(key));
    if (text.data() != key->data()) key->assign(text);
    return true;
  }
  if (c >= 0) return peek_fail(ErrorCode::KeyMustBeAString);
  return peek_fail(ErrorCode::EofWhileParsingValue);
}

JsonResult<bool> TextReader::next_key_view(bool& first, std::string* decoded, std::string_view& key) {
  const int c = TRY(before_item(first, '}', ErrorCode::ExpectedObjectCommaOrEnd, ErrorCode::EofWhileParsingObject));
  if (c == kContainerEnd) return false;
  if (c == '"') {
    eat();
    key = TRY(scan_string(decoded));
    return true;
  }
  if (c >= 0) return peek_fail(ErrorCode::KeyMustBeAString);
  return peek_fail(ErrorCode::EofWhileParsingValue);
}

JsonStatus TextReader::end_seq() {
  const int c = skip_whitespace();
  if (c == ']') {
    eat();
    return {};
  }
  if (c == ',') {
    eat();
    if (skip_whitespace() == ']') return peek_fail(ErrorCode::TrailingComma);
    return peek_fail(ErrorCode::TrailingCharacters);
  }
  if (c >= 0) return peek_fail(ErrorCode::TrailingCharacters);
  return peek_fail(ErrorCode::EofWhileParsingList);
}

JsonStatus TextReader::end_map() {
  const int c = skip_whitespace();
  if (c == '}') {
    eat();
    return {};
  }
  if (c == ',') return peek_fail(ErrorCode::TrailingComma);
  if (c >= 0) return peek_fail(ErrorCode::TrailingCharacters);
  return peek_fail(ErrorCode::EofWhileParsingObject);
}

JsonStatus TextReader::end() {
  if (skip_whitespace() >= 0) return peek_fail(ErrorCode::TrailingCharacters);
  return {};
}

JsonError TextReader::peek_invalid_type(std::string_view expected) {
  std::string found;
  const int c = peek();
  switch (c) {
    case 'n':
      eat();
      if (auto st = parse_ident("ull"); !st) return st.error();
      found = "null";
      break;
    case 't':
      eat();
      if (auto st = parse_ident("rue"); !st) return st.error();
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      if (auto st = parse_ident("alse"); !st) return st.error();
      found = "boolean `false`";
      break;
    case '-': {
      const std::size_t start = index_;
      eat();
      auto n = parse_number(false, start);
      if (!n) return n.error();
      found = describe(*n);
      break;
    }
    case '"': {
      eat();
      std::string s;
      if (auto st = parse_string(s); !st) return st.error();
      found = describe_string(s);
      break;
    }
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      if (is_digit(c)) {
        auto n = parse_number(true, index_);
        if (!n) return n.error();
        found = describe(*n);
        break;
      }
      return peek_error(ErrorCode::ExpectedSomeValue);
  }
  return fix_position(JsonError{invalid_type(found, expected), std::nullopt});
}

JsonResult<Value> TextReader::parse_any(Pass pass, std::vector<std::uint32_t>* counted,
                                        const std::vector<std::uint32_t>* sizes) {
  const bool build = pass == Pass::Build;
  // Measuring checks all that building checks, so its failures are building's.
  const bool strict = pass != Pass::Skip;
  struct Frame {
    bool object;
    bool first = true;
    // Measuring: where this container's count goes.
    std::size_t slot = 0;
    Array items;
    Object members;
    // The current key: a view of the text, or `decoded` when it held escapes
    // (a frame moves as the stack grows, so no view of `decoded` is kept).
    std::string_view key;
    bool key_decoded = false;
    std::string decoded;
  };
  std::vector<Frame> stack;
  // Building with sizes: the next container's entry.
  std::size_t next_size = 0;
  auto attach = [&stack, build](Value&& v) {
    if (!build) return;
    Frame& parent = stack.back();
    if (parent.object) {
      // A copy of the key, so that it holds no more than its text.
      parent.members.append_unsorted(parent.key_decoded ? std::string_view(parent.decoded) : parent.key, std::move(v));
    } else {
      parent.items.push_back(std::move(v));
    }
  };
  bool need_value = true;
  for (;;) {
    if (need_value) {
      Value leaf;
      const int c = skip_whitespace();
      switch (c) {
        case -1:
          return peek_fail(ErrorCode::EofWhileParsingValue);
        case 'n':
          eat();
          TRY(parse_ident("ull"));
          break;
        case 't':
          eat();
          TRY(parse_ident("rue"));
          leaf = Value(true);
          break;
        case 'f':
          eat();
          TRY(parse_ident("alse"));
          leaf = Value(false);
          break;
        case '"': {
          eat();
          const std::string_view text = TRY(scan_string(strict ? &scratch_ : nullptr));
          if (build) leaf = Value(strings_, text);
          break;
        }
        case '[':
        case '{': {
          if (!enter_nesting()) return peek_fail(ErrorCode::RecursionLimitExceeded);
          eat();
          Frame frame{c == '{', true, 0, {}, {}, {}, false, {}};
          if (pass == Pass::Measure) {
            frame.slot = counted->size();
            counted->push_back(0);
          } else if (build && sizes != nullptr && next_size < sizes->size()) {
            const std::uint32_t count = (*sizes)[next_size++];
            if (frame.object) {
              frame.members.reserve(count);
            } else {
              frame.items.reserve(count);
            }
          }
          // Most documents nest a few levels: one allocation for them.
          if (stack.empty()) stack.reserve(8);
          stack.push_back(std::move(frame));
          need_value = false;
          continue;
        }
        default: {
          if (c != '-' && !is_digit(c)) return peek_fail(ErrorCode::ExpectedSomeValue);
          // The common number, an integer of up to 18 digits, read at once;
          // anything else (a fraction, an exponent, a leading zero, a longer
          // integer) goes the full way below.
          if (short_integer(build ? &leaf : nullptr)) break;
          const std::size_t start = index_;
          if (c == '-') eat();
          const Number num = TRY(scan_number(c != '-', start, strict));
          if (build) leaf = num.to_value();
          break;
        }
      }
      if (stack.empty()) return leaf;
      attach(std::move(leaf));
    }
    // Inside a container: its next element or member, or its end.
    Frame& top = stack.back();
    // The common step, a comma and then the next element or key, is taken
    // here at once; anything else (the end, a failure) goes the full way below.
    if (!top.first) {
      const char* const text = data_.data();
      const std::size_t n = data_.size();
      std::size_t i = index_;
      while (i < n && is_blank(text[i])) ++i;
      if (i < n && text[i] == ',') {
        ++i;
        while (i < n && is_blank(text[i])) ++i;
        if (i < n && (top.object ? text[i] == '"' : text[i] != ']')) {
          index_ = i;
          if (build && !top.object && (is_digit(text[i]) || text[i] == '-')) {
            // A run of short integers, as a long list of numbers is written
            // ("1,2,3"), goes straight into the array; anything else in it
            // leaves the run where that element starts.
            const char* p = text + i;
            const char* const end = text + n;
            bool at_element = true;
            bool negative = false;
            std::uint64_t magnitude = 0;
            while (const char* after = read_short_integer(p, end, negative, magnitude)) {
              top.items.push_back(short_integer_value(negative, magnitude));
              p = after;
              at_element = end - p >= 2 && p[0] == ',' && (is_digit(p[1]) || p[1] == '-');
              if (!at_element) break;
              ++p;
            }
            index_ = static_cast<std::size_t>(p - text);
            // At an element of another form, or after the run's last one.
            need_value = at_element;
            continue;
          }
          if (top.object) {
            eat();
            top.key = TRY(scan_string(strict ? &top.decoded : nullptr));
            top.key_decoded = strict && top.key.data() == top.decoded.data();
            TRY(parse_object_colon());
          }
          if (pass == Pass::Measure) ++(*counted)[top.slot];
          need_value = true;
          continue;
        }
      }
    }
    if (TRY(top.object ? next_key_view(top.first, strict ? &top.decoded : nullptr, top.key)
                       : next_element(top.first))) {
      if (top.object) {
        top.key_decoded = strict && top.key.data() == top.decoded.data();
        TRY(parse_object_colon());
      }
      if (pass == Pass::Measure) ++(*counted)[top.slot];
      need_value = true;
      continue;
    }
    eat();  // the closing bracket
    leave_nesting();
    Value done;
    if (build) {
      if (top.object) {
        top.members.settle();
        done = Value(std::move(top.members));
      } else {
        done = Value(std::move(top.items));
      }
    }
    stack.pop_back();
    if (stack.empty()) return done;
    attach(std::move(done));
    need_value = false;
  }
}

JsonStatus TextReader::skip_value() {
  TRY(parse_any(Pass::Skip, nullptr, nullptr));
  return {};
}

JsonStatus TextReader::measure_value(std::vector<std::uint32_t>& sizes) {
  TRY(parse_any(Pass::Measure, &sizes, nullptr));
  return {};
}

JsonResult<Value> TextReader::parse_measured_value(const std::vector<std::uint32_t>& sizes) {
  return parse_any(Pass::Build, nullptr, &sizes);
}

JsonResult<Value> parse(std::string_view text) {
  // Two passes: the first counts every container's elements, the second builds
  // each container once at its final size. So a parse holds no spare capacity
  // and never copies a growing container. The count looks at brackets and
  // strings only; a text whose brackets or strings do not close is read again
  // strictly, building nothing, for the failure a build would give.
  std::vector<std::uint32_t> sizes;
  if (!measure_shape(text, sizes)) {
    sizes.clear();
    TextReader measure(text);
    TRY(measure.measure_value(sizes));
    TRY(measure.end());
  }
  TextReader reader(text);
  Value value = TRY(reader.parse_measured_value(sizes));
  TRY(reader.end());
  return value;
}

}  // namespace tessary::model::json
