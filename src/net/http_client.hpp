#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/cancel_token.hpp"
#include "base/error.hpp"
#include "base/sha256.hpp"
#include "model/json_value.hpp"
#include "net/http_status.hpp"

namespace tessary::net {

enum class HttpMethod { Get, Head, Post, Put, Patch, Delete };

struct HttpHeader {
  std::string name;
  std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

// One name=value pair of the query string; both are percent-escaped on sending.
struct QueryParam {
  std::string name;
  std::string value;
};

// Keeps the reply body in memory; a body longer than `max_bytes` fails the
// request as too large, and reading stops there.
struct MemorySink {
  std::size_t max_bytes = std::size_t{32} << 20;
};

// Streams the body of a 2xx reply into `path` (its folder must exist) while
// computing its digest (SHA-256 unless asked for SHA-1). The file is created
// anew through the platform (platform/new_file.hpp: what stood at the name is
// removed, never followed if a link; private, 0600). The body of any other
// reply is read and dropped, and the file is not touched. A body longer than
// `max_bytes` fails the request as too large as soon as it passes it. A
// transfer that fails after the file was opened removes it again; a failure
// to write it is of kind Write with the system's reason as the innermost cause.
struct FileSink {
  std::filesystem::path path;
  base::DigestKind digest = base::DigestKind::Sha256;
  std::optional<std::uint64_t> max_bytes{};
  // The name is this request's own (unique to it): the file is created only
  // where nothing stands, and anything at the name fails the request as a
  // write failure instead of being removed.
  bool fresh_name = false;
};

using HttpSink = std::variant<MemorySink, FileSink>;

// Called on the sending thread after every piece of body kept by the sink:
// the bytes so far and the length the reply announced, when it did. Must not
// throw.
using HttpProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url{};
  // Appended to the URL's own query, in order.
  std::vector<QueryParam> query{};
  // Sent besides the client's user agent; a value holding a control character
  // (CR and LF included) fails the request before anything is sent.
  HttpHeaders headers{};
  // Sent with POST, PUT, PATCH and DELETE.
  std::string body{};
  // Limit on the whole exchange, body included; none: no limit.
  std::optional<std::chrono::milliseconds> timeout{};
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(15);
  // Fails the request when no byte arrives for this long, counted from the
  // start and from every received piece; none: no limit.
  std::optional<std::chrono::milliseconds> stall_limit{};
  // Checked while the request runs; cancelling aborts it within a few tens of
  // milliseconds. Must outlive the call.
  const base::CancelToken* cancel = nullptr;
  HttpSink sink = MemorySink{};
  HttpProgress on_progress{};
  // Speaks https only, redirects included (a plain http URL fails to send).
  bool https_only = false;
  // From a plain http URL, follows a redirect only to a loopback host
  // (refused_off_loopback_redirect).
  bool http_redirects_stay_on_loopback = false;
  // Trusts the certificates of this PEM file in place of the system's.
  std::optional<std::filesystem::path> ca_file{};

  // The value as compact JSON text for the body, with "Content-Type: application/json".
  void set_json_body(const json::Value& value);
};

struct HttpResponse {
  int status = 0;
  // The final reply's headers, in the order received.
  HttpHeaders headers;
  // The body, for a memory sink.
  std::string body;
  // What a file sink wrote: present for a 2xx reply; with a SHA-1 sink its
  // digest is in `sha1_hex` and `sha256_hex` is empty.
  std::optional<base::FileDigest> file;

  bool is_success() const { return is_success_status(status); }
  // The standard phrase of the status ("Not Found"), never the server's own.
  std::string_view reason() const { return net::reason_phrase(status); }
  // "404 Not Found"
  std::string status_text() const { return net::status_text(status); }
  // The first header of that name (ASCII case ignored).
  std::optional<std::string_view> header(std::string_view name) const;
};

enum class HttpFailureKind {
  Send,       // the request could not be built or sent, or no reply arrived
  Timeout,    // the time-out (or the connect time-out) passed
  Stall,      // no data for the stall limit
  Read,       // the reply began but its body could not be read to the end
  Cancelled,  // the cancel token was cancelled
  TooLarge,   // the body exceeded the memory sink's cap or the file sink's `max_bytes`
  Write,      // the file sink's file could not be written
};

struct HttpFailure {
  HttpFailureKind kind = HttpFailureKind::Send;
  // The client's message (curl's own text for transport failures). Never holds
  // a header value.
  Error error;
  // The final reply's status when its head had arrived before the failure, else 0.
  int status = 0;
};

using HttpResult = std::expected<HttpResponse, HttpFailure>;

// The one HTTP client of the process: safe for concurrent use from any number
// of threads, which share its connections, name lookups and TLS sessions.
// Every call blocks its thread until the exchange ends. Only http and https
// are spoken, redirects (at most 10) included. A redirect from https to http
// is refused, and so is one to another origin for a request that carries a
// body or credentials, and one whose address cannot be read
// (redirect_policy.hpp): the request then fails as Send
// before anything reaches the redirect's target. It writes no log lines.
//
// libcurl is set up by the first request (curl_library.hpp), not by
// `create`; a library that cannot be loaded or set up fails every request as
// Send with the reason.
class HttpClient {
 public:
  static Result<HttpClient> create(std::string user_agent);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  HttpResult send(const HttpRequest& request) const;

  const std::string& user_agent() const;

 private:
  struct Shared;
  explicit HttpClient(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> shared_;
};

// Sets libcurl up on a thread of its own, so that the first request finds it
// ready (it waits for it otherwise). To be called once the environment is
// final: libcurl reads it as it starts.
void start_setting_up_http();

}  // namespace tessary::net
