#pragma once
// The client of the cloud map service: JSON over HTTPS, every request
// authorised with the user's API key. Each backend operation is one request.

#include "map/src/backends/cloud/http.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <string>

namespace tavrin_map::backends::cloud {

// A failure of one request, before it becomes a map error: a transport or
// status failure (network) or a reply that does not fit (serialization).
struct RequestError {
    enum class Kind { Network, Serialization };
    Kind kind = Kind::Network;
    std::string text;
};

// A request body: the compact JSON that is sent, and the indented rendering
// for the request log, made only when that log line is written.
struct Body {
    std::string compact;
    std::function<std::string()> indented;
};

class CloudMapper {
public:
    // `base_url` loses every trailing "/". Nothing is checked here: a bad
    // address or key shows up as an error of the first request.
    CloudMapper(std::string base_url, std::string api_key, http::Timeouts timeouts = {});

    const std::string& base_url() const { return base_url_; }

    // The generic requests. `path` begins with "/" and is appended to the base
    // address as it is. get, post and put answer the reply's "data" member.
    std::expected<nlohmann::ordered_json, RequestError> get(const std::string& path) const;
    std::expected<nlohmann::ordered_json, RequestError> post(const std::string& path, const Body& body) const;
    std::expected<nlohmann::ordered_json, RequestError> put(const std::string& path, const Body& body) const;
    std::expected<void, RequestError> put_no_response(const std::string& path, const Body& body) const;
    std::expected<void, RequestError> delete_(const std::string& path) const;

private:
    std::expected<http::Response, RequestError> send(http::Method method, const std::string& url,
                                                     const Body* body) const;
    std::expected<nlohmann::ordered_json, RequestError> read_data(const http::Response& response) const;
    RequestError status_error(const http::Response& response) const;
    // The text with every occurrence of the API key masked.
    std::string redact(std::string text) const;

    http::Client client_;
    std::string base_url_;
    std::string api_key_;
};

// Text in the debug form of a string: between double quotes, with quotes,
// backslashes and control characters escaped.
std::string debug_quoted(std::string_view text);

}  // namespace tavrin_map::backends::cloud
