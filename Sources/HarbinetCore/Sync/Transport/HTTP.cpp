// libcurl behind HTTP::live. One easy handle per hop; no shared connection cache, so calls
// from many threads never share curl state (curl_global_init runs once, thread-safely, before
// the first handle).
#include "Sync/Transport/HTTP.h"

#include "Sync/Transport/CurlApi.h"
#include "Sync/Transport/TransportError.h"
#include "Util/SharedLibrary.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet::HTTP {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> abortEverything{false};

void initCurlOnce() {
    try {
        static const bool initialised = [] {
            return curlApi().global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        }();
        if (initialised) {
            return;
        }
    } catch (const SharedLibrary::Missing&) {
        // Said below, as a transport error like any other.
    }
    throw TransportError(TransportError::Code::other, "network library unavailable");
}

struct EasyDeleter {
    void operator()(CURL* h) const { curlApi().easy_cleanup(h); }
};
struct UrlDeleter {
    void operator()(CURLU* h) const { curlApi().url_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curlApi().slist_free_all(l); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// ---------------------------------------------------------------------------------------------
// Addresses

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

bool isLoopback(const Origin& origin) {
    return origin.host == "127.0.0.1" || origin.host == "[::1]";
}

std::string urlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curlApi().url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) {
        return {};
    }
    std::string text(value);
    curlApi().free(value);
    return text;
}

// Parses `address` with curl's own parser (the handle is then given to the transfer, so what
// is checked is exactly what is fetched) and applies the scheme rule.
UrlHandle checkedUrl(const std::string& address, Origin& origin) {
    UrlHandle url(curlApi().url());
    if (!url || curlApi().url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        throw TransportError(TransportError::Code::badURL);
    }
    origin.scheme = urlPart(url.get(), CURLUPART_SCHEME);
    origin.host = urlPart(url.get(), CURLUPART_HOST);
    origin.port = urlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    std::transform(origin.host.begin(), origin.host.end(), origin.host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (origin.scheme == "https") {
        return url;
    }
    // Only the literal loopback addresses: a name such as "localhost" could be resolved
    // elsewhere, and plain http anywhere else would expose tokens on the wire.
    if (origin.scheme == "http" && isLoopback(origin)) {
        return url;
    }
    throw TransportError(TransportError::Code::insecureURL);
}

// ---------------------------------------------------------------------------------------------
// Request checks

bool isToken(std::string_view text) {
    // RFC 9110 §5.6.2 tchar
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || extra.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

bool isFieldValue(std::string_view text) {
    // No CR, LF or NUL: a value from outside must not be able to start a new header line.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void checkRequest(const HttpRequest& request) {
    if (!isToken(request.method)) {
        throw TransportError(TransportError::Code::invalidRequest, "method");
    }
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name) || !isFieldValue(value)) {
            throw TransportError(TransportError::Code::invalidRequest, "header");
        }
    }
}

// Fields that describe the content wanted or sent and carry nothing of the caller's: the only
// ones a request keeps once a redirect has taken it to another origin. An allow-list, because
// services pass keys in fields of their own naming (an API key, a tenant, a signature) that no
// deny-list can know.
bool isSafeAcrossOrigins(std::string_view name) {
    static constexpr std::string_view safe[] = {
        "Accept",           "Accept-Encoding", "Accept-Language", "Cache-Control",
        "Content-Language", "Content-Type",    "Pragma",          "User-Agent",
    };
    return std::any_of(std::begin(safe), std::end(safe),
                       [name](std::string_view field) { return equalsIgnoringCase(name, field); });
}

void keepOnlySafeHeaders(HttpHeaders& headers) {
    std::erase_if(headers, [](const auto& field) { return !isSafeAcrossOrigins(field.first); });
}

void dropBody(HttpRequest& request) {
    request.body.clear();
    std::erase_if(request.headers, [](const auto& field) {
        return equalsIgnoringCase(field.first, "Content-Type") ||
               equalsIgnoringCase(field.first, "Content-Length");
    });
}

// ---------------------------------------------------------------------------------------------
// One transfer

struct Transfer {
    CURL* easy = nullptr;
    std::size_t cap = 0;
    std::size_t received = 0; // decoded body bytes so far, kept or sunk
    bool tooLarge = false;
    const std::atomic<bool>* ownAbort = nullptr;
    HttpBodySink* sink = nullptr;
    std::optional<bool> sinking;   // decided at the first body byte, when the status is known
    std::exception_ptr sinkFailed; // what the sink threw; rethrown once curl has returned
    HttpResponse response;
};

bool isSuccess(CURL* easy) {
    long status = 0;
    curlApi().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status <= 299;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // received never exceeds cap, so the subtraction cannot wrap.
    if (bytes > transfer->cap - transfer->received) {
        transfer->tooLarge = true;
        return 0; // makes curl stop with CURLE_WRITE_ERROR
    }
    transfer->received += bytes;
    if (!transfer->sinking) {
        transfer->sinking = transfer->sink != nullptr && isSuccess(transfer->easy);
    }
    if (!*transfer->sinking) {
        transfer->response.body.append(data, bytes);
        return bytes;
    }
    try {
        transfer->sink->write(std::string_view(data, bytes));
    } catch (...) {
        // An exception must not unwind through curl's C frames: stop the transfer and carry it.
        transfer->sinkFailed = std::current_exception();
        return 0;
    }
    return bytes;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    auto& headers = transfer->response.headers;
    if (line.starts_with("HTTP/")) {
        headers.clear(); // a new status line (after a 1xx answer): keep only the final header block
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        if (!headers.empty()) { // obsolete line folding (RFC 9112 §5.2)
            headers.back().second += ' ';
            headers.back().second += trimmed(line);
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(std::string(line.substr(0, colon)),
                             std::string(trimmed(line.substr(colon + 1))));
    }
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<Transfer*>(user);
    const bool aborted =
        abortEverything.load() || (transfer->ownAbort != nullptr && transfer->ownAbort->load());
    return aborted ? 1 : 0;
}

TransportError errorFor(CURLcode code, const Transfer& transfer) {
    using Code = TransportError::Code;
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return TransportError(Code::cancelled);
    case CURLE_OPERATION_TIMEDOUT:
        return TransportError(Code::timedOut);
    case CURLE_FILESIZE_EXCEEDED:
        return TransportError(Code::responseTooLarge);
    case CURLE_WRITE_ERROR:
        return transfer.tooLarge ? TransportError(Code::responseTooLarge)
                                 : TransportError(Code::other, curlApi().easy_strerror(code));
    case CURLE_URL_MALFORMAT:
        return TransportError(Code::badURL);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return TransportError(Code::cannotConnect);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return TransportError(Code::secureConnectionFailed);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: // an HTTP/0.9 answer: no status line at all
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
        return TransportError(Code::badServerResponse);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return TransportError(Code::networkConnectionLost);
    default:
        return TransportError(Code::other, curlApi().easy_strerror(code));
    }
}

template <typename T> void set(CURL* easy, CURLoption option, T value) {
    if (curlApi().easy_setopt(easy, option, value) != CURLE_OK) {
        throw TransportError(TransportError::Code::other, "unsupported network option");
    }
}

HeaderList headerList(const HttpRequest& request) {
    curl_slist* list = nullptr;
    auto append = [&list](const std::string& line) {
        curl_slist* grown = curlApi().slist_append(list, line.c_str());
        if (grown == nullptr) {
            curlApi().slist_free_all(list);
            throw TransportError(TransportError::Code::other, "out of memory");
        }
        list = grown;
    };
    for (const auto& [name, value] : request.headers) {
        // "Name;" is curl's spelling of a field with an empty value ("Name:" would remove it).
        std::string line = name;
        line += value.empty() ? ";" : ": ";
        line += value;
        append(line);
    }
    if (!request.header("Expect")) {
        append("Expect:"); // no 100-continue round trip for larger bodies
    }
    return HeaderList(list);
}

// Sends one hop within `timeout`. `url` must outlive the call (curl reads it during the
// transfer).
HttpResponse sendOnce(const HttpRequest& request, CURLU* url, const Origin& origin,
                      const HttpLiveOptions& options, Milliseconds timeout, std::string& redirectTo) {
    EasyHandle easy(curlApi().easy_init());
    if (!easy) {
        throw TransportError(TransportError::Code::other, "out of memory");
    }
    CURL* h = easy.get();
    Transfer transfer;
    transfer.easy = h;
    transfer.cap = request.maxResponseBytes.value_or(options.maxResponseBytes);
    transfer.ownAbort = options.abortFlag.get();
    transfer.sink = request.bodySink;

    set(h, CURLOPT_CURLU, url);
    set(h, CURLOPT_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_NOSIGNAL, 1L);
    set(h, CURLOPT_SSL_VERIFYPEER, 1L);
    set(h, CURLOPT_SSL_VERIFYHOST, 2L);
    set(h, CURLOPT_FOLLOWLOCATION, 0L);
    set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<Milliseconds::rep>(1, timeout.count())));
    set(h, CURLOPT_MAXFILESIZE_LARGE,
        static_cast<curl_off_t>(std::min<std::size_t>(
            transfer.cap, static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max()))));
    set(h, CURLOPT_ACCEPT_ENCODING, "");
    if (isLoopback(origin)) {
        set(h, CURLOPT_PROXY, ""); // a configured proxy must never see loopback traffic
    }
    set(h, CURLOPT_WRITEFUNCTION, onBody);
    set(h, CURLOPT_WRITEDATA, &transfer);
    set(h, CURLOPT_HEADERFUNCTION, onHeaderLine);
    set(h, CURLOPT_HEADERDATA, &transfer);
    set(h, CURLOPT_NOPROGRESS, 0L);
    set(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    set(h, CURLOPT_XFERINFODATA, &transfer);

    if (request.method == "GET") {
        set(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        set(h, CURLOPT_NOBODY, 1L);
    } else {
        if (request.method != "POST") {
            set(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
            request.method == "PATCH") {
            set(h, CURLOPT_POSTFIELDS, request.body.data());
            set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
    }
    const HeaderList headers = headerList(request);
    set(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode result = curlApi().easy_perform(h);
    if (transfer.sinkFailed) {
        std::rethrow_exception(transfer.sinkFailed);
    }
    if (result != CURLE_OK) {
        throw errorFor(result, transfer);
    }
    long status = 0;
    curlApi().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 100 || status > 999) {
        throw TransportError(TransportError::Code::badServerResponse);
    }
    transfer.response.status = static_cast<int>(status);
    char* location = nullptr;
    redirectTo.clear();
    if (curlApi().easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
        redirectTo = location; // already resolved against the request's address
    }
    return std::move(transfer.response);
}

bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool aborted(const HttpLiveOptions& options) {
    return abortEverything.load() || (options.abortFlag && options.abortFlag->load());
}

Clock::time_point deadlineAfter(Milliseconds timeout) {
    // A year is as good as no limit, and keeps the sum within the clock's range.
    constexpr Milliseconds longest = std::chrono::hours{24 * 365};
    return Clock::now() + std::min(timeout, longest);
}

// What is left of the exchange's time, at least a millisecond; timedOut when nothing is.
Milliseconds remainingUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<Milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
        throw TransportError(TransportError::Code::timedOut);
    }
    return left;
}

// RFC 9110 §15.4: 303 turns any method but HEAD into GET; 301 and 302 turn POST into GET as
// every client does; the others repeat the request as it was.
void applyRedirectMethod(int status, HttpRequest& request) {
    if ((status == 303 && request.method != "HEAD") ||
        ((status == 301 || status == 302) && request.method == "POST")) {
        request.method = "GET";
        dropBody(request);
    }
}

HttpResponse send(const HttpRequest& original, const HttpLiveOptions& options) {
    initCurlOnce();
    checkRequest(original);
    // One deadline for the whole chain: a server that answers every hop just in time must not
    // stretch the exchange to the time-out times the number of redirects.
    const Clock::time_point deadline = deadlineAfter(original.timeout.value_or(options.defaultTimeout));
    HttpRequest request = original;
    Origin firstOrigin;
    UrlHandle url = checkedUrl(request.url, firstOrigin);
    Origin origin = firstOrigin;
    for (int redirects = 0;; ++redirects) {
        if (aborted(options)) {
            throw TransportError(TransportError::Code::cancelled);
        }
        std::string redirectTo;
        HttpResponse response =
            sendOnce(request, url.get(), origin, options, remainingUntil(deadline), redirectTo);
        response.url = request.url;
        if (!request.followRedirects || !isFollowedRedirect(response.status) || redirectTo.empty()) {
            return response;
        }
        if (redirects >= options.maxRedirects) {
            throw TransportError(TransportError::Code::tooManyRedirects);
        }
        applyRedirectMethod(response.status, request);
        Origin next;
        url = checkedUrl(redirectTo, next);
        if (next != firstOrigin) {
            // What the caller meant for one service (a form with a refresh token, a key in a
            // header of the service's own naming) must never reach another host, nor another
            // host's answer pass for the service's.
            if (!request.mayLeaveOrigin || !request.body.empty()) {
                throw TransportError(TransportError::Code::redirectRefused);
            }
            keepOnlySafeHeaders(request.headers);
        }
        origin = next;
        request.url = redirectTo;
    }
}

} // namespace

HttpResponse live(const HttpRequest& request) {
    static const HttpLiveOptions defaults;
    return send(request, defaults);
}

HttpTransport makeLive(HttpLiveOptions options) {
    return [options = std::move(options)](const HttpRequest& request) { return send(request, options); };
}

void abortAll() {
    abortEverything.store(true);
}

} // namespace harbinet::HTTP
