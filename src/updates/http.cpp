/*
 * Fetches a URL with libcurl and streams the response body to a caller's sink, under limits on
 * address, size, time and speed. http_stream has check_url_allowed vet the address, then fills a
 * Transfer on its stack and runs the request to its end on the calling thread. During that run
 * libcurl calls on_write for body data and on_progress for the clock, and both work on that
 * Transfer. A callback stops the request by its return value and, except for a cancel, leaves the
 * reason in the Transfer, from which http_stream builds the error afterwards.
 */
#include "updates/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <stdexcept>

#ifndef TOLVARIC_VERSION
#error "TOLVARIC_VERSION must be defined by the build"
#endif

namespace tolvaric::updates {
namespace {

// call_once lets several threads make their first request together. If the initialisation throws,
// the flag stays unset and the next call tries again.
void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw std::runtime_error("libcurl could not be initialised");
  });
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned char because tolower is undefined for most negative values, which a
  // plain char can hold for bytes above 127.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// What one request shares with its libcurl callbacks, which get it as their user pointer. The
// pointers and `what` borrow from the arguments and locals of http_stream, so they hold only while
// that call runs.
struct Transfer {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  std::string_view what;
  const BodySink* sink = nullptr;
  const ChunkCallback* on_chunk = nullptr;
  // Body bytes of 2xx responses that passed the cap, counted before the sink takes them. The cap
  // and the low-speed floor are both measured against this number.
  std::uint64_t received = 0;
  std::chrono::steady_clock::time_point started;
  // The start of the current stretch of the low-speed floor and the bytes received before it.
  std::chrono::steady_clock::time_point stretch_started;
  std::uint64_t stretch_bytes = 0;
  // Kept apart from `error` because http_stream words the status message itself once the transfer
  // has ended.
  bool refused_status = false;
  std::string error;
};

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

std::optional<std::uint64_t> announced_length(CURL* handle) {
  // libcurl reports -1 when the length is unknown. Zero is a real length and is passed on as one.
  curl_off_t announced = -1;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced < 0) return std::nullopt;
  return static_cast<std::uint64_t>(announced);
}

// Returning `length` tells libcurl the data was consumed. Each refusal notes its reason first and
// then returns CURL_WRITEFUNC_ERROR, which ends the transfer.
std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  long status = 0;
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  // The body of an error response is not the package: it is not read at all.
  if (status >= 400) {
    transfer->refused_status = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // The body of another status below 400, such as a redirect, is dropped but reported as consumed,
  // so the transfer can go on.
  if (!is_success(status)) return length;
  const std::optional<std::uint64_t> total = announced_length(transfer->handle);
  // The running count is needed besides the announced length, since a response may announce none.
  // With a cap of 100 and 90 bytes received, a chunk of 10 passes, while a chunk of 11 is refused
  // whole before the sink sees any of it.
  if (const auto& cap = transfer->request->max_bytes;
      cap && ((total && *total > *cap) || transfer->received + length > *cap)) {
    transfer->error = transfer->request->too_large;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->received += length;
  const std::span<const std::uint8_t> chunk(reinterpret_cast<const std::uint8_t*>(data), length);
  // The sink and the callback are C++ code called from inside libcurl, a C library that exceptions
  // must not unwind through. What they throw becomes the error text instead.
  try {
    if (auto taken = (*transfer->sink)(chunk); !taken) {
      transfer->error = taken.error();
      return CURL_WRITEFUNC_ERROR;
    }
    // Reached only for chunks the sink accepted, so progress never runs ahead of what was taken.
    if (transfer->on_chunk != nullptr && *transfer->on_chunk) (*transfer->on_chunk)(chunk, total);
  } catch (const std::exception& e) {
    transfer->error = e.what();
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

// libcurl calls this about once a second even while nothing arrives, so the deadline and the
// floor hold against a server that goes silent.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  // A cancel leaves `error` empty; http_stream then tells it by the abort code.
  if (transfer->request->cancel != nullptr && transfer->request->cancel->load()) return 1;
  const auto now = std::chrono::steady_clock::now();
  const HttpRequest& request = *transfer->request;
  if (request.deadline && now - transfer->started > *request.deadline) {
    transfer->error = std::string(transfer->what) + " took longer than " +
                      std::to_string(request.deadline->count()) + " s";
    return 1;
  }
  // An `over` of zero switches the floor off. With 1000 bytes a second over 30 s the floor is
  // 30000 bytes: if 50000 have arrived, 25000 of them before this stretch, the stretch brought
  // only 25000 and the request fails.
  if (request.low_speed && request.low_speed->over.count() > 0 &&
      now - transfer->stretch_started >= request.low_speed->over) {
    const std::uint64_t floor = request.low_speed->bytes_per_second *
                                static_cast<std::uint64_t>(request.low_speed->over.count());
    if (transfer->received - transfer->stretch_bytes < floor) {
      transfer->error = std::string(transfer->what) + " stalled: less than " +
                        std::to_string(request.low_speed->bytes_per_second) +
                        " bytes a second arrived over " +
                        std::to_string(request.low_speed->over.count()) + " s";
      return 1;
    }
    // The next stretch is measured from here, so a fast start cannot make up for a later stall.
    transfer->stretch_started = now;
    transfer->stretch_bytes = transfer->received;
  }
  return 0;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string http_user_agent() {
  return std::string("Tolvaric-Engine/") + TOLVARIC_VERSION;
}

std::expected<void, std::string> check_url_allowed(std::string_view url, bool allow_loopback_http) {
  ensure_curl();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
    return std::unexpected("Invalid update address: " + std::string(url));
  char* scheme = nullptr;
  char* host = nullptr;
  // A part that cannot be read leaves its pointer null and ends up as empty text. The strings
  // handed back belong to the caller, hence the curl_free calls once they are copied.
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
  const std::string scheme_text = scheme != nullptr ? lower(scheme) : "";
  const std::string host_text = host != nullptr ? lower(host) : "";
  curl_free(scheme);
  curl_free(host);
  if (host_text.empty()) return std::unexpected("Invalid update address: " + std::string(url));
  if (scheme_text == "https") return {};
  const bool loopback = host_text == "127.0.0.1" || host_text == "[::1]" || host_text == "::1" ||
                        host_text == "localhost";
  if (scheme_text == "http" && allow_loopback_http && loopback) return {};
  return std::unexpected("Update addresses must use https: " + std::string(url));
}

std::expected<void, std::string> http_stream(const HttpRequest& request, std::string_view what,
                                             const BodySink& sink, const ChunkCallback& on_chunk) {
  if (auto allowed = check_url_allowed(request.url, request.allow_loopback_http); !allowed)
    return std::unexpected(allowed.error());
  ensure_curl();
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return std::unexpected(std::string(what) + " could not be started");

  // curl_slist_append copies each header line, so the temporary string may go. The list itself is
  // not copied by libcurl and must live until the transfer is over, which the owner below ensures.
  curl_slist* raw_headers = nullptr;
  for (const auto& [name, value] : request.headers)
    raw_headers = curl_slist_append(raw_headers, (name + ": " + value).c_str());
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw_headers);

  Transfer transfer;
  transfer.handle = handle.get();
  transfer.request = &request;
  transfer.what = what;
  transfer.sink = &sink;
  transfer.on_chunk = &on_chunk;
  // This governs the first request. Allowing http here does not open it to other hosts, as the
  // address check above has already limited plain http to loopback.
  const char* protocols = request.allow_loopback_http ? "http,https" : "https";
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // A redirect may only lead to https, so a plain-http hop never carries the package.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_USERAGENT, http_user_agent().c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to name the host being contacted; the option above checks
  // that its chain is trusted.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
  // A body announced past the cap is refused before any of it arrives.
  if (request.max_bytes)
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.max_bytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  // libcurl leaves the progress callback uncalled unless this is turned off, and with it would go
  // cancel, deadline and floor.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

  // Both clocks start just before the transfer, so connecting counts towards the deadline and the
  // first stretch.
  transfer.started = std::chrono::steady_clock::now();
  transfer.stretch_started = transfer.started;
  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const auto status_error = [&] {
    return std::unexpected(std::string(what) + " failed with status: " + std::to_string(status) +
                           " " + std::string(http_reason_phrase(status)));
  };
  // The order goes from the most specific cause to the least. A stop by on_write also shows up as
  // a libcurl write error, so the recorded reasons must be read before `code`.
  if (transfer.refused_status) return status_error();
  if (!transfer.error.empty()) return std::unexpected(transfer.error);
  if (code == CURLE_FILESIZE_EXCEEDED) return std::unexpected(request.too_large);
  // A missed deadline or floor aborts with this code too, but has set `error` and returned above,
  // which leaves the cancel.
  if (code == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(std::string(what) + " cancelled");
  if (code != CURLE_OK)
    return std::unexpected(std::string(what) + " failed: " + curl_easy_strerror(code));
  // An error response without a body never reaches on_write, so its status is caught here.
  if (!is_success(status)) return status_error();
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> http_get(const HttpRequest& request,
                                                               std::string_view what,
                                                               const ChunkCallback& on_chunk) {
  std::vector<std::uint8_t> body;
  // A failed request drops whatever was collected; callers never get a partial body.
  const BodySink collect =
      [&](std::span<const std::uint8_t> chunk) -> std::expected<void, std::string> {
    body.insert(body.end(), chunk.begin(), chunk.end());
    return {};
  };
  if (auto done = http_stream(request, what, collect, on_chunk); !done)
    return std::unexpected(done.error());
  return body;
}

std::string size_text(std::uint64_t bytes) {
  // 5242880 is 5 times 1048576 and gives "5 MiB"; 1500000 does not divide evenly and gives
  // "1500000 bytes". Zero would divide evenly, so it is excluded to read "0 bytes".
  constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
  if (bytes != 0 && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// The words come from this table and not from the server's status line, so messages stay the same
// whatever the server sends. Codes not listed, including the 0 that stands for no response, take
// the default.
std::string_view http_reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

}  // namespace tolvaric::updates
