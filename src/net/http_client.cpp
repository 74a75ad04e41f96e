#include "net/http_client.hpp"

#include <curl/curl.h>
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <charconv>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/made_once.hpp"
#include "base/path_text.hpp"
#include "base/text_case.hpp"
#include "base/text_trim.hpp"
#include "model/json_writer.hpp"
#include "net/curl_library.hpp"
#include "net/redirect_policy.hpp"
#include "platform/new_file.hpp"
#include "platform/tls_trust.hpp"

namespace tessary::net {

namespace {

using Clock = std::chrono::steady_clock;

// Every call below is made once curl_library() succeeded for the request.
const CurlLibrary& curl() { return loaded_curl_library(); }

// How often a running transfer looks at its cancel token and stall limit.
constexpr int kPollIntervalMs = 25;
// The receive buffer of a download into a file (CURLOPT_BUFFERSIZE).
constexpr long kFileBufferBytes = 512L * 1024;
constexpr long kMaxRedirects = 10;
// The idle connections the client keeps, for all its threads: more than a
// sync runs at once.
constexpr long kKeptConnections = 64;

struct EasyFree {
  void operator()(CURL* easy) const { curl().easy_cleanup(easy); }
};
struct MultiFree {
  void operator()(CURLM* multi) const { curl().multi_cleanup(multi); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
struct UrlFree {
  void operator()(CURLU* url) const { curl().url_cleanup(url); }
};
struct TextFree {
  void operator()(char* text) const { curl().free(text); }
};
using EasyHandle = std::unique_ptr<CURL, EasyFree>;
using MultiHandle = std::unique_ptr<CURLM, MultiFree>;
using HeaderList = std::unique_ptr<curl_slist, ListFree>;
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;
using CurlText = std::unique_ptr<char, TextFree>;

HttpFailure failure_of(HttpFailureKind kind, std::string message) { return {kind, Error(std::move(message))}; }

std::unexpected<HttpFailure> failure(HttpFailureKind kind, std::string message) {
  return std::unexpected(failure_of(kind, std::move(message)));
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string format_limit(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return fmt::format("{}s", limit.count() / 1000);
  return fmt::format("{}ms", limit.count());
}

long limit_ms(std::chrono::milliseconds limit) { return static_cast<long>(std::max<std::int64_t>(1, limit.count())); }

// --- request parts

// A field name is a token: letters, digits and !#$%&'*+-.^_`|~.
bool valid_header_name(std::string_view name) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  const auto token_char = [&](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           kSymbols.find(static_cast<char>(c)) != std::string_view::npos;
  };
  return !name.empty() && std::all_of(name.begin(), name.end(), token_char);
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (base::ascii_iequals(header.name, name)) return true;
  }
  return false;
}

bool sends_body(HttpMethod method) { return method != HttpMethod::Get && method != HttpMethod::Head; }

// A body or credentials that a redirect to another origin would hand over.
bool carries_secrets(const HttpRequest& request) {
  return sends_body(request.method) || has_header(request.headers, "Authorization") ||
         has_header(request.headers, "Proxy-Authorization") || has_header(request.headers, "Cookie");
}

// The methods that curl sends as a POST under another name.
const char* custom_method_name(HttpMethod method) {
  switch (method) {
    case HttpMethod::Put:
      return "PUT";
    case HttpMethod::Patch:
      return "PATCH";
    case HttpMethod::Delete:
      return "DELETE";
    default:
      return nullptr;
  }
}

std::expected<HeaderList, HttpFailure> header_list(const HttpRequest& request) {
  std::vector<std::string> lines;
  for (const auto& header : request.headers) {
    if (!valid_header_name(header.name)) return failure(HttpFailureKind::Send, "invalid header name");
    for (unsigned char c : header.value) {
      if (is_control(c)) {
        return failure(HttpFailureKind::Send, fmt::format("value of header {} holds a control character", header.name));
      }
    }
    // curl sends "Name;" as a header with an empty value ("Name:" would remove it).
    lines.push_back(header.value.empty() ? header.name + ";" : fmt::format("{}: {}", header.name, header.value));
  }
  // Only the caller's headers: no 100-continue round trip, no form content type.
  if (!has_header(request.headers, "Expect")) lines.emplace_back("Expect:");
  if (sends_body(request.method) && !has_header(request.headers, "Content-Type")) lines.emplace_back("Content-Type:");
  HeaderList list;
  for (const auto& line : lines) {
    curl_slist* head = curl().slist_append(list.get(), line.c_str());
    if (head == nullptr) return failure(HttpFailureKind::Send, "out of memory");
    static_cast<void>(list.release());
    list.reset(head);
  }
  return list;
}

void append_escaped(std::string& out, std::string_view text) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0x0f];
    }
  }
}

// The URL as given, or with the query pairs appended through curl's URL parser.
std::expected<std::string, HttpFailure> request_url(const HttpRequest& request) {
  if (request.query.empty()) return request.url;
  const auto invalid = [](CURLUcode rc) {
    return failure(HttpFailureKind::Send, fmt::format("invalid URL: {}", curl().url_strerror(rc)));
  };
  UrlHandle url(curl().url());
  if (!url) return failure(HttpFailureKind::Send, "out of memory");
  if (CURLUcode rc = curl().url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0); rc != CURLUE_OK) {
    return invalid(rc);
  }
  for (const auto& param : request.query) {
    std::string pair;
    append_escaped(pair, param.name);
    pair += '=';
    append_escaped(pair, param.value);
    if (CURLUcode rc = curl().url_set(url.get(), CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY); rc != CURLUE_OK) {
      return invalid(rc);
    }
  }
  char* text = nullptr;
  if (CURLUcode rc = curl().url_get(url.get(), CURLUPART_URL, &text, 0); rc != CURLUE_OK) return invalid(rc);
  CurlText owned(text);
  return std::string(owned.get());
}

// The multi handle a thread runs its exchanges on: made by its first
// exchange and kept until the thread ends, since making and cleaning up one
// for each exchange cost a socket pair and three changes of a signal's
// handling. An exchange that starts while its thread's handle is taken (from
// within another's callback) runs on a handle of its own.
class ThreadMulti {
 public:
  class Lease {
   public:
    Lease() {
      ThreadMulti& kept = of_this_thread();
      if (!kept.taken_) {
        if (!kept.handle_) kept.handle_ = made();
        if (kept.handle_) {
          kept.taken_ = true;
          kept_ = &kept;
          multi_ = kept.handle_.get();
        }
        return;
      }
      own_ = made();
      multi_ = own_.get();
    }
    ~Lease() {
      if (kept_ != nullptr) kept_->taken_ = false;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    explicit operator bool() const { return multi_ != nullptr; }
    CURLM* get() const { return multi_; }

   private:
    ThreadMulti* kept_ = nullptr;
    MultiHandle own_;
    CURLM* multi_ = nullptr;
  };

 private:
  static ThreadMulti& of_this_thread() {
    thread_local ThreadMulti kept;
    return kept;
  }

  static MultiHandle made() {
    MultiHandle multi(curl().multi_init());
    // The shared cache keeps every idle connection up to the limit: with its
    // default (four for a handle of one transfer), each exchange that ended
    // beside others closed an idle one, and nearly every request connected
    // anew.
    if (multi) curl().multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, kKeptConnections);
    return multi;
  }

  MultiHandle handle_;
  bool taken_ = false;
};

// --- one running exchange

class Transfer {
 public:
  explicit Transfer(const HttpRequest& request)
      : request_(request), carries_secrets_(carries_secrets(request)), last_data_(Clock::now()) {}

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // libcurl's callbacks: nothing may unwind through its C frames, so what
  // they call and throws (memory running out) ends the exchange instead.
  static size_t header_callback(char* data, size_t size, size_t count, void* self) noexcept {
    auto* transfer = static_cast<Transfer*>(self);
    try {
      return transfer->on_header_line(std::string_view(data, size * count)) ? size * count : 0;
    } catch (const std::exception& e) {
      transfer->stop_on_exception(e.what());
    } catch (...) {
      transfer->stop_on_exception("an unknown exception");
    }
    return 0;
  }

  static size_t body_callback(char* data, size_t size, size_t count, void* self) noexcept {
    auto* transfer = static_cast<Transfer*>(self);
    try {
      return transfer->on_body(std::string_view(data, size * count)) ? size * count : 0;
    } catch (const std::exception& e) {
      transfer->stop_on_exception(e.what());
    } catch (...) {
      transfer->stop_on_exception("an unknown exception");
    }
    return 0;
  }

  // Runs the exchange to its end, or until the token or the stall limit stops it.
  CURLcode run(CURL* easy) {
    easy_ = easy;
    ThreadMulti::Lease multi;
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl().multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
    while (!stop_) {
      int running = 0;
      if (CURLMcode code = curl().multi_perform(multi.get(), &running); code != CURLM_OK) {
        stop_ = failure_of(HttpFailureKind::Send, curl().multi_strerror(code));
        break;
      }
      if (running == 0) {
        int queued = 0;
        while (CURLMsg* message = curl().multi_info_read(multi.get(), &queued)) {
          if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
        break;
      }
      // Looked at after `perform`, so every byte that has arrived was seen.
      if (!stop_) stop_ = stop_reason();
      if (!stop_) {
        if (CURLMcode code = curl().multi_poll(multi.get(), nullptr, 0, kPollIntervalMs, nullptr); code != CURLM_OK) {
          stop_ = failure_of(HttpFailureKind::Send, curl().multi_strerror(code));
        }
      }
    }
    curl().multi_remove_handle(multi.get(), easy);
    return result;
  }

  // The outcome once `run` returned.
  HttpResult finish(CURLcode code, const char* curl_message) {
    if (!stop_ && code != CURLE_OK) {
      const auto kind = code == CURLE_OPERATION_TIMEDOUT ? HttpFailureKind::Timeout
                        : reply_status_ != 0             ? HttpFailureKind::Read
                                                         : HttpFailureKind::Send;
      stop_ = failure_of(kind, *curl_message != '\0' ? curl_message : curl().easy_strerror(code));
    }
    std::optional<base::FileDigest> file;
    if (!stop_ && file_sink() != nullptr && is_success_status(reply_status_)) file = close_file();
    if (stop_) {
      discard_file();
      stop_->status = reply_status_;
      return std::unexpected(std::move(*stop_));
    }
    long status = 0;
    curl().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    return HttpResponse{static_cast<int>(status), std::move(reply_headers_), std::move(body_), std::move(file)};
  }

 private:
  const FileSink* file_sink() const { return std::get_if<FileSink>(&request_.sink); }

  // What a callback that threw leaves: the exchange ends with the reason,
  // when even that can be written down (else libcurl's write error stands).
  void stop_on_exception(const char* what) noexcept {
    try {
      if (!stop_) stop_ = failure_of(HttpFailureKind::Read, fmt::format("the reply could not be taken in: {}", what));
    } catch (...) {
      // libcurl's write error stands.
    }
  }

  // The cancel token or the stall limit ending the exchange, if either does.
  std::optional<HttpFailure> stop_reason() const {
    if (request_.cancel != nullptr && request_.cancel->cancelled()) {
      return failure_of(HttpFailureKind::Cancelled, "request cancelled");
    }
    if (request_.stall_limit && Clock::now() - last_data_ >= *request_.stall_limit) {
      return failure_of(HttpFailureKind::Stall,
                        fmt::format("no data received for {}", format_limit(*request_.stall_limit)));
    }
    return std::nullopt;
  }

  // False stops the exchange (a redirect that must not be followed).
  bool on_header_line(std::string_view line) {
    last_data_ = Clock::now();
    // Once the final head is complete, what follows are trailers.
    if (reply_status_ != 0) return true;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      block_ = Block{};
      const auto space = line.find(' ');
      if (space != std::string_view::npos) {
        std::from_chars(line.data() + space + 1, line.data() + line.size(), block_.status);
      }
    } else if (line.empty()) {
      // A redirect with a Location is followed, so it is not the final reply.
      const bool followed = block_.status >= 300 && block_.status <= 399 && block_.location;
      if (followed) {
        char* current = nullptr;
        curl().easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &current);
        if (request_.http_redirects_stay_on_loopback) {
          if (auto refused = refused_off_loopback_redirect(current != nullptr ? current : "", *block_.location)) {
            stop_ = failure_of(HttpFailureKind::Send, std::move(*refused));
            return false;
          }
        }
        if (auto refused = refused_redirect(current != nullptr ? current : "", *block_.location, carries_secrets_)) {
          stop_ = failure_of(HttpFailureKind::Send, std::move(*refused));
          return false;
        }
      } else if (block_.status >= 200) {
        reply_status_ = block_.status;
        reply_headers_ = std::move(block_.headers);
      }
    } else if ((line.front() == ' ' || line.front() == '\t') && !block_.headers.empty()) {
      auto& value = block_.headers.back().value;
      value += ' ';
      value += base::trim_chars(line, " \t");
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      HttpHeader header{std::string(line.substr(0, colon)),
                        std::string(base::trim_chars(line.substr(colon + 1), " \t"))};
      // curl follows the first Location of a reply.
      if (!block_.location && base::ascii_iequals(header.name, "Location")) block_.location = header.value;
      block_.headers.push_back(std::move(header));
    }
    return true;
  }

  bool on_body(std::string_view piece) {
    last_data_ = Clock::now();
    if (const auto* memory = std::get_if<MemorySink>(&request_.sink)) {
      if (piece.size() > memory->max_bytes - body_.size()) {
        stop_ = failure_of(HttpFailureKind::TooLarge, fmt::format("response body exceeds {} bytes", memory->max_bytes));
        return false;
      }
      if (body_.empty()) reserve_announced_body(memory->max_bytes);
      body_.append(piece);
    } else {
      if (!is_success_status(reply_status_)) return true;
      if (const auto& max = file_sink()->max_bytes; max && piece.size() > *max - std::min(*max, received_)) {
        stop_ = failure_of(HttpFailureKind::TooLarge, fmt::format("response body exceeds {} bytes", *max));
        return false;
      }
      if (!write_file(piece)) return false;
    }
    received_ += piece.size();
    if (request_.on_progress) {
      curl_off_t total = -1;
      curl().easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
      request_.on_progress(received_,
                           total >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(total)) : std::nullopt);
    }
    return true;
  }

  // Room for the whole body the reply announces, within the sink's limit, so
  // that a large body is not copied as it grows nor held at twice its size.
  void reserve_announced_body(std::size_t max_bytes) {
    curl_off_t total = -1;
    curl().easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    if (total > 0 && static_cast<std::uint64_t>(total) <= max_bytes) body_.reserve(static_cast<std::size_t>(total));
  }

  bool open_file() {
    if (opened_) return file_.has_value();
    opened_ = true;
    hasher_.emplace(file_sink()->digest);
    auto created = file_sink()->fresh_name ? platform::NewFile::create_new(file_sink()->path)
                                           : platform::NewFile::create(file_sink()->path);
    if (!created) return file_failed(std::move(created.error()));
    file_.emplace(std::move(*created));
    return true;
  }

  // libcurl hands the body over in pieces of at most 16 KiB: they are
  // written in runs of up to kFileBufferBytes.
  bool write_file(std::string_view piece) {
    if (!open_file()) return false;
    hasher_->update(piece);
    if (pending_.size() + piece.size() > static_cast<std::size_t>(kFileBufferBytes) && !flush_file()) return false;
    pending_.append(piece);
    return true;
  }

  bool flush_file() {
    if (pending_.empty()) return true;
    if (auto written = file_->write(pending_); !written) return file_failed(std::move(written.error()));
    pending_.clear();
    return true;
  }

  // An empty body still gives an (empty) file.
  std::optional<base::FileDigest> close_file() {
    if (!open_file() || !flush_file()) return std::nullopt;
    if (auto closed = file_->close(); !closed) {
      file_failed(std::move(closed.error()));
      return std::nullopt;
    }
    std::string hex = hasher_->finish_hex_lower();
    if (file_sink()->digest == base::DigestKind::Sha1) return base::FileDigest{{}, received_, std::move(hex)};
    return base::FileDigest{std::move(hex), received_};
  }

  // A failed file operation, with the system's reason as its cause.
  bool file_failed(Error reason) {
    stop_ =
        HttpFailure{HttpFailureKind::Write,
                    Error(fmt::format("failed to write {}", base::utf8_of(file_sink()->path)), std::move(reason)), 0};
    return false;
  }

  void discard_file() {
    if (file_) file_->discard();
  }

  struct Block {
    int status = 0;
    std::optional<std::string> location;
    HttpHeaders headers;
  };

  const HttpRequest& request_;
  const bool carries_secrets_;
  CURL* easy_ = nullptr;
  Clock::time_point last_data_;
  Block block_;
  int reply_status_ = 0;
  HttpHeaders reply_headers_;
  std::string body_;
  std::uint64_t received_ = 0;
  std::optional<platform::NewFile> file_;
  bool opened_ = false;
  std::optional<base::Digest> hasher_;
  // What is received and not yet written.
  std::string pending_;
  // Set when the exchange was stopped by this side (or failed): the failure to report.
  std::optional<HttpFailure> stop_;
};

}  // namespace

void HttpRequest::set_json_body(const json::Value& value) {
  headers.push_back({"Content-Type", "application/json"});
  body = json::to_compact(value);
}

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& entry : headers) {
    if (base::ascii_iequals(entry.name, name)) return entry.value;
  }
  return std::nullopt;
}

// The connection share is made by the first request, once libcurl is set up.
struct HttpClient::Shared {
  std::string user_agent;
  base::MadeOnce<CURLSH*> share{"the connection share was not made"};
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  ~Shared() {
    if (CURLSH** made = share.if_made()) curl().share_cleanup(*made);
  }

  Result<CURLSH*> share_handle() {
    CURLSH* const* made = TRY(share.get([this] { return make_share(); }));
    return *made;
  }

  Result<CURLSH*> make_share() {
    const CurlLibrary& library = *TRY(curl_library());
    CURLSH* made = library.share_init();
    if (made == nullptr) return fail("failed to create the connection share");
    for (curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
      if (CURLSHcode code = library.share_setopt(made, CURLSHOPT_SHARE, data); code != CURLSHE_OK) {
        library.share_cleanup(made);
        return fail(fmt::format("failed to set up the connection share: {}", library.share_strerror(code)));
      }
    }
    library.share_setopt(made, CURLSHOPT_LOCKFUNC, &Shared::lock);
    library.share_setopt(made, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    library.share_setopt(made, CURLSHOPT_USERDATA, this);
    return made;
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

HttpClient::HttpClient(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

const std::string& HttpClient::user_agent() const { return shared_->user_agent; }

void start_setting_up_http() {
  // An error is kept for the first request to report.
  std::thread([] { static_cast<void>(curl_library()); }).detach();
}

Result<HttpClient> HttpClient::create(std::string user_agent) {
  auto shared = std::make_unique<Shared>();
  shared->user_agent = std::move(user_agent);
  return HttpClient(std::move(shared));
}

HttpResult HttpClient::send(const HttpRequest& request) const {
  if (request.cancel != nullptr && request.cancel->cancelled()) {
    return failure(HttpFailureKind::Cancelled, "request cancelled");
  }
  const Result<CURLSH*> share = shared_->share_handle();
  if (!share) return std::unexpected(HttpFailure{HttpFailureKind::Send, share.error()});
  auto headers = TRY(header_list(request));
  const auto url = TRY(request_url(request));
  // Declared before the handle, which may write into it until it is cleaned up.
  std::array<char, CURL_ERROR_SIZE> message{};
  EasyHandle easy(curl().easy_init());
  if (!easy) return failure(HttpFailureKind::Send, "failed to create a transfer");

  Transfer transfer(request);
  CURL* e = easy.get();
  curl().easy_setopt(e, CURLOPT_SHARE, *share);
  curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(e, CURLOPT_ERRORBUFFER, message.data());
  curl().easy_setopt(e, CURLOPT_URL, url.c_str());
  const char* protocols = request.https_only ? "https" : "http,https";
  curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
  curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  // curl takes its file names as UTF-8 on Windows.
  const std::string ca_file = request.ca_file ? base::utf8_of(*request.ca_file) : std::string();
  if (request.ca_file) {
    curl().easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
  } else if (platform::trusts_system_certificate_store()) {
    // Without it a peer's certificate would be checked against no authority
    // at all, and every https request would fail.
    curl().easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
  curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl().easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl().easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // HTTP/1.1 only: pooled connections then carry one exchange at a time, which
  // is what sharing them between threads supports.
  curl().easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl().easy_setopt(e, CURLOPT_USERAGENT, shared_->user_agent.c_str());
  curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  // curl reads 0 as "no limit"; a limit here is at least a millisecond.
  curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limit_ms(request.connect_timeout));
  if (request.timeout) curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, limit_ms(*request.timeout));
  if (request.method == HttpMethod::Head) {
    curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (sends_body(request.method)) {
    curl().easy_setopt(e, CURLOPT_POST, 1L);
    curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl().easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
  }
  if (const char* name = custom_method_name(request.method)) curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, name);
  curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::header_callback);
  curl().easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::body_callback);
  curl().easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  // A file's body is taken in pieces of up to 512 KiB rather than libcurl's
  // 16 KiB: a large file costs a thirtieth of the reads, waits and writes.
  if (std::holds_alternative<FileSink>(request.sink)) curl().easy_setopt(e, CURLOPT_BUFFERSIZE, kFileBufferBytes);

  const CURLcode code = transfer.run(e);
  return transfer.finish(code, message.data());
}

}  // namespace tessary::net
