#pragma once
// The HTTP transport of the cloud map client, over libcurl: one request at a
// time per call, any number of calls at once from any threads. Connections are
// kept in a small pool of handles and reused.

#include <chrono>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin_map::backends::cloud::http {

enum class Method { Get, Post, Put, Delete };

const char* method_name(Method method);

// Every request is bounded: a stalled service ends it with an error instead of
// holding the caller forever.
struct Timeouts {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds total{30'000};
};

struct Request {
    Method method = Method::Get;
    std::string url;
    std::vector<std::string> headers;  // "name: value"
    std::optional<std::string> body;
};

struct Response {
    long status = 0;
    std::string body;
};

class Client {
public:
    explicit Client(Timeouts timeouts = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the request with its path exactly as written (no dot-segment
    // removal). Fails with the transport's error text when the request cannot
    // be sent or its reply cannot be received.
    std::expected<Response, std::string> send(const Request& request) const;

    const Timeouts& timeouts() const { return timeouts_; }

private:
    void* acquire() const;
    void release(void* handle) const;

    Timeouts timeouts_;
    mutable std::mutex mutex_;
    mutable std::vector<void*> idle_;
};

// "200 OK", "404 Not Found": the code, a blank and the standard reason phrase.
std::string status_text(long status);

// One path segment: unreserved bytes (A-Z a-z 0-9 - . _ ~) as they are, every
// other byte as %XX. A name of only "." or ".." would read as a dot segment and
// address another resource, so its dots are encoded too.
std::string encode_path_segment(std::string_view text);

// The base address without any trailing "/".
std::string strip_trailing_slashes(std::string address);

}  // namespace tavrin_map::backends::cloud::http
