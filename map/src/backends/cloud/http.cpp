/*
 * Carries out HTTP requests through libcurl and builds the status and path text that goes with
 * them. A send takes an idle handle or creates one, resets it, sets its options from the request,
 * performs the transfer and gives the handle back before it judges the result. The idle list
 * behind its mutex is the only changing state that concurrent sends share; the reply, headers and
 * error buffer are local to each call. A reply such as 404 still counts as a success here, because
 * only transport failures become errors, so the caller must look at the status.
 */
#include "map/src/backends/cloud/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

namespace tavrin_map::backends::cloud::http {

namespace {

// libcurl needs its global setup before handles are used. The flag is shared by all clients, so
// clients built at the same moment on several threads run the setup once, and the others wait
// until it has finished.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl may call this many times for one reply: chunks of 1000 and 24 bytes leave a body of
// 1024. The data has no terminating zero, so the length must come from the two factors, and
// returning any other number than was received makes libcurl abort the transfer.
size_t append_body(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Gives null for a code outside the table, which the caller must handle; `status_text` then turns
// 299 into "299 <unknown status code>".
const char* reason_phrase(long status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 208: return "Already Reported";
        case 226: return "IM Used";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return nullptr;
    }
}

}  // namespace

const char* method_name(Method method) {
    switch (method) {
        case Method::Get: return "GET";
        case Method::Post: return "POST";
        case Method::Put: return "PUT";
        case Method::Delete: return "DELETE";
    }
    return "GET";
}

std::string status_text(long status) {
    const char* reason = reason_phrase(status);
    return fmt::format("{} {}", status, reason ? reason : "<unknown status code>");
}

// Encodes byte by byte, so "a/b" becomes "a%2Fb" and cannot split into two segments, and a UTF-8
// letter of two bytes becomes two %XX groups. Only the exact names "." and ".." take the early
// branch; "..." passes through the loop unchanged.
std::string encode_path_segment(std::string_view text) {
    if (text == "." || text == "..") {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) out += "%2E";
        return out;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The byte must be unsigned: as a negative char, 0xC3 would index outside the digit table
    // below. As unsigned it gives 12 and 3, hence "%C3".
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// Removes as many slashes as there are, so "a//" becomes "a" and a text of slashes alone becomes
// empty.
std::string strip_trailing_slashes(std::string address) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

Client::Client(Timeouts timeouts) : timeouts_(timeouts) {
    global_init();
}

// Only idle handles are freed here. One that is out in a running `send` is not in the list, so the
// client must outlive its sends.
Client::~Client() {
    for (void* handle : idle_) curl_easy_cleanup(static_cast<CURL*>(handle));
}

// Hands out the handle released last and gives the caller sole use of it, since a libcurl handle
// may serve only one thread at a time. The lock covers just the list, not the creation of a new
// handle. The result is null when libcurl cannot create one.
void* Client::acquire() const {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            void* handle = idle_.back();
            idle_.pop_back();
            return handle;
        }
    }
    return curl_easy_init();
}

void Client::release(void* handle) const {
    std::lock_guard lock(mutex_);
    idle_.push_back(handle);
}

std::expected<Response, std::string> Client::send(const Request& request) const {
    CURL* curl = static_cast<CURL*>(acquire());
    if (!curl) return std::unexpected(std::string("failed to create an HTTP request handle"));
    // Clears what the previous request set, such as a custom "PUT" method, but keeps the handle's
    // open connections, which is what makes pooling worthwhile.
    curl_easy_reset(curl);

    char error_buffer[CURL_ERROR_SIZE] = {0};
    Response response;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto add_header = [&](const std::string& header) {
        // Appending returns the head of the list, which stays the same once the list has an entry.
        // Ownership is released first, otherwise `reset` would free the very list that was just
        // extended.
        headers.reset(curl_slist_append(headers.release(), header.c_str()));
    };
    for (const auto& header : request.headers) add_header(header);
    // No "Expect: 100-continue" round trip for larger bodies.
    add_header("Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts_.total.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    switch (request.method) {
        case Method::Get: curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L); break;
        case Method::Post:
        case Method::Put:
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // The POST option makes libcurl send a body; the custom request then replaces only the
            // method word on the request line.
            if (request.method == Method::Put) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
            break;
        case Method::Delete: curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    }
    if (request.body) {
        if (request.method == Method::Get || request.method == Method::Delete) {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_name(request.method));
        }
        // The explicit size lets a body with zero bytes in it go out whole. libcurl does not copy
        // the data set below, so the request's body must stay unchanged until the transfer
        // returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    } else if (request.method == Method::Post || request.method == Method::Put) {
        // Without an explicit empty body, libcurl would ask its read callback for data, which by
        // default reads standard input.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    }

    CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // The handle must not keep pointers into this call's locals.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    release(curl);

    if (code != CURLE_OK) {
        // The buffer holds the more specific message when libcurl wrote one; the general text for
        // the code is the fallback.
        std::string detail = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
        return std::unexpected(fmt::format("error sending request for url ({}): {}", request.url, detail));
    }
    return response;
}

}  // namespace tavrin_map::backends::cloud::http
