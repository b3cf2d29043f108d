#include "map/src/backends/cloud.h"

#include "platform/logging/src/logging.h"

#include <fmt/format.h>

namespace tavrin_map::backends::cloud {

namespace {

using platform::logging::Level;

constexpr const char* kTarget = "tavrin_map::backends::cloud";

bool success(long status) { return status >= 200 && status <= 299; }

}  // namespace

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
                else out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

CloudMapper::CloudMapper(std::string base_url, std::string api_key, http::Timeouts timeouts)
    : client_(timeouts), base_url_(http::strip_trailing_slashes(std::move(base_url))), api_key_(std::move(api_key)) {}

std::string CloudMapper::redact(std::string text) const {
    if (api_key_.empty()) return text;
    for (size_t pos = text.find(api_key_); pos != std::string::npos; pos = text.find(api_key_, pos + 10))
        text.replace(pos, api_key_.size(), "[redacted]");
    return text;
}

std::expected<http::Response, RequestError> CloudMapper::send(http::Method method, const std::string& url,
                                                              const Body* body) const {
    if (platform::logging::enabled(Level::Info)) {
        if (method == http::Method::Get) {
            TLOG_INFO(kTarget, "GET {} - (initiating)", redact(url));
        } else {
            TLOG_INFO(kTarget, "{} {}", http::method_name(method), redact(url));
        }
        if (body) {
            std::string indented = body->indented ? body->indented() : body->compact;
            TLOG_INFO(kTarget, "Body: Ok({})", redact(debug_quoted(indented)));
        }
    }
    http::Request request{method, url, {"authorization: Bearer " + api_key_}, std::nullopt};
    if (method != http::Method::Delete) request.headers.push_back("content-type: application/json");
    if (body) request.body = body->compact;

    auto response = client_.send(request);
    if (!response) return std::unexpected(RequestError{RequestError::Kind::Network, redact(response.error())});
    if (method == http::Method::Get)
        TLOG_INFO(kTarget, "GET {} - {}", redact(url), http::status_text(response->status));
    return std::move(*response);
}

RequestError CloudMapper::status_error(const http::Response& response) const {
    return RequestError{RequestError::Kind::Network,
                        redact(fmt::format("HTTP {}: {}", http::status_text(response.status), response.body))};
}

std::expected<nlohmann::ordered_json, RequestError> CloudMapper::read_data(const http::Response& response) const {
    if (!success(response.status)) return std::unexpected(status_error(response));
    nlohmann::ordered_json value;
    try {
        value = nlohmann::ordered_json::parse(response.body);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(RequestError{RequestError::Kind::Network,
                                            redact(fmt::format("error decoding response body: {}", e.what()))});
    }
    if (!value.is_object() || !value.contains("data"))
        return std::unexpected(RequestError{RequestError::Kind::Serialization, "Missing data field in response"});
    return std::move(value["data"]);
}

std::expected<nlohmann::ordered_json, RequestError> CloudMapper::get(const std::string& path) const {
    auto response = send(http::Method::Get, base_url_ + path, nullptr);
    if (!response) return std::unexpected(std::move(response.error()));
    return read_data(*response);
}

std::expected<nlohmann::ordered_json, RequestError> CloudMapper::post(const std::string& path,
                                                                      const Body& body) const {
    auto response = send(http::Method::Post, base_url_ + path, &body);
    if (!response) return std::unexpected(std::move(response.error()));
    return read_data(*response);
}

std::expected<nlohmann::ordered_json, RequestError> CloudMapper::put(const std::string& path,
                                                                     const Body& body) const {
    auto response = send(http::Method::Put, base_url_ + path, &body);
    if (!response) return std::unexpected(std::move(response.error()));
    return read_data(*response);
}

std::expected<void, RequestError> CloudMapper::put_no_response(const std::string& path, const Body& body) const {
    auto response = send(http::Method::Put, base_url_ + path, &body);
    if (!response) return std::unexpected(std::move(response.error()));
    if (!success(response->status)) return std::unexpected(status_error(*response));
    return {};
}

std::expected<void, RequestError> CloudMapper::delete_(const std::string& path) const {
    auto response = send(http::Method::Delete, base_url_ + path, nullptr);
    if (!response) return std::unexpected(std::move(response.error()));
    if (!success(response->status)) return std::unexpected(status_error(*response));
    return {};
}

}  // namespace tavrin_map::backends::cloud
