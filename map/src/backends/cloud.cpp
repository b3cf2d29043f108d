/*
 * Carries out map operations as HTTP requests against a remote service with JSON bodies and bearer
 * authentication. Each public operation builds a path and perhaps a body, and passes through a
 * verb helper to send, which does the logging and the transfer. Operations that return a record go
 * on through read_data, which checks the status and unwraps the "data" field, and read_as, which
 * converts it. The others check the status alone. Failures travel back as MapError values, and the
 * API key is masked in the logged texts and in the errors made from transport messages or reply
 * bodies.
 */
#include "map/src/backends/cloud.h"

#include "platform/logging/src/logging.h"
#include "platform/text/src/text.h"

#include <fmt/format.h>

namespace tavrin_map::backends::cloud {

using models::MapError;
using models::json::Json;

namespace {

constexpr const char* kTarget = "tavrin_map::backends::cloud";
constexpr size_t kBodyExcerptBytes = 1024;

bool success(long status) {
    return status >= 200 && status <= 299;
}

std::string area_path(const models::AreaId& area_id) {
    return "/areas/" + area_id.to_string();
}

std::string room_path(const models::RoomKey& room) {
    return area_path(room.area_id) + "/rooms/" + std::to_string(room.room_number);
}

// A body of an update or creation record.
template <typename Record>
Body record_body(const Record& record) {
    // The lambda keeps a reference to the record, so the record must outlive the Body. The callers
    // pass their own by-value parameter, which lasts until the request is done.
    return Body{record.to_json(), [&record] { return record.to_json_pretty(); }};
}

// A body built here: an object written compactly, or indented for the log.
Body json_body(const Json& value) {
    // An indent of -1 writes a single line. The replace handler puts U+FFFD in place of invalid
    // UTF-8, where the default handler would throw. The value is held by reference, as in
    // record_body.
    return Body{value.dump(-1, ' ', false, Json::error_handler_t::replace),
                [&value] { return value.dump(2, ' ', false, Json::error_handler_t::replace); }};
}

Json property_value(std::string_view value) {
    return Json{{"value", std::string(value)}};
}

// The reply's data read as the expected record.
template <typename T, typename Reader>
MapResult<T> read_as(MapResult<Json> data, Reader read) {
    // An error from the request is passed on as it is; a record that cannot be read becomes a JSON
    // error instead.
    if (!data) return std::unexpected(std::move(data.error()));
    auto record = read(*data);
    if (!record) return std::unexpected(MapError::from_json_error(std::move(record.error())));
    return std::move(*record);
}

}  // namespace

// Trailing slashes are stripped because the paths appended later start with one.
CloudMapper::CloudMapper(std::string base_url, std::string api_key, http::Timeouts timeouts)
    : client_(timeouts), base_url_(http::strip_trailing_slashes(std::move(base_url))), api_key_(std::move(api_key)) {}

std::string CloudMapper::redact(std::string text) const {
    static constexpr std::string_view mask = "[redacted]";
    // An empty key would match at every position, and the loop below would insert masks without
    // end.
    if (api_key_.empty()) return text;
    // The search resumes behind the inserted mask, so a key that is itself part of the mask, such
    // as "act", is not replaced again inside it.
    for (size_t pos = text.find(api_key_); pos != std::string::npos; pos = text.find(api_key_, pos + mask.size()))
        text.replace(pos, api_key_.size(), mask);
    return text;
}

MapResult<http::Response> CloudMapper::send(http::Method method, const std::string& url, const Body* body) const {
    // Checked up front so that the indented body, a second serialization, is not produced when
    // nothing would be logged.
    if (platform::logging::enabled(platform::logging::Level::Info)) {
        if (method == http::Method::Get)
            TLOG_INFO(kTarget, "GET {} - (initiating)", redact(url));
        else
            TLOG_INFO(kTarget, "{} {}", http::method_name(method), redact(url));
        if (body) {
            // A body without an indenting function is logged in its compact form.
            std::string indented = body->indented ? body->indented() : body->compact;
            TLOG_INFO(kTarget, "Body: Ok({})", redact(platform::text::debug_quoted(indented)));
        }
    }
    http::Request request{method, url, {"authorization: Bearer " + api_key_}, std::nullopt};
    // A DELETE carries no content type; a GET does, although it has no body.
    if (method != http::Method::Delete) request.headers.push_back("content-type: application/json");
    // The compact form is what is sent; the indented one serves the log.
    if (body) request.body = body->compact;

    auto response = client_.send(request);
    // An error here means that no response arrived. A response with a failing status still counts
    // as success at this level, and the callers check it.
    if (!response) return std::unexpected(MapError::from_http_error(redact(std::move(response.error()))));
    if (method == http::Method::Get)
        TLOG_INFO(kTarget, "GET {} - {}", redact(url), http::status_text(response->status));
    return std::move(*response);
}

std::string CloudMapper::body_excerpt(std::string_view body) const {
    if (body.size() <= kBodyExcerptBytes) return redact(std::string(body));
    // Redacted before the cut, so a key across the cut cannot leave a piece behind.
    std::string start = redact(std::string(body.substr(0, kBodyExcerptBytes + api_key_.size())));
    // The size given is that of the whole body as received, not of the masked text.
    return fmt::format("{} [... {} bytes in all]", platform::text::utf8_prefix(start, kBodyExcerptBytes), body.size());
}

MapError CloudMapper::status_error(const http::Response& response) const {
    return MapError::NetworkError{
        fmt::format("HTTP {}: {}", http::status_text(response.status), body_excerpt(response.body))};
}

MapResult<Json> CloudMapper::read_data(const http::Response& response) const {
    // The status comes first, so an error page that is not JSON is reported with its HTTP status
    // and not as a decoding failure.
    if (!success(response.status)) return std::unexpected(status_error(response));
    Json value;
    try {
        value = Json::parse(response.body);
    } catch (const nlohmann::json::exception& e) {
        // The parser's message can quote parts of the body, so it gets the same masking and length
        // limit.
        return std::unexpected(MapError::from_http_error("error decoding response body: " + body_excerpt(e.what())));
    }
    // The check is for presence only: {"data": null} passes, and the record's reader decides
    // whether null is acceptable.
    if (!value.is_object() || !value.contains("data"))
        return std::unexpected(MapError::SerializationError{"Missing data field in response"});
    return std::move(value["data"]);
}

MapResult<Json> CloudMapper::get(const std::string& path) const {
    auto response = send(http::Method::Get, base_url_ + path, nullptr);
    if (!response) return std::unexpected(std::move(response.error()));
    return read_data(*response);
}

MapResult<Json> CloudMapper::post(const std::string& path, const Body& body) const {
    auto response = send(http::Method::Post, base_url_ + path, &body);
    if (!response) return std::unexpected(std::move(response.error()));
    return read_data(*response);
}

MapResult<Json> CloudMapper::put(const std::string& path, const Body& body) const {
    auto response = send(http::Method::Put, base_url_ + path, &body);
    if (!response) return std::unexpected(std::move(response.error()));
    return read_data(*response);
}

// For updates whose reply is not needed: a body sent with a 2xx status is ignored, so it need not
// be JSON.
MapResult<void> CloudMapper::put_no_response(const std::string& path, const Body& body) const {
    auto response = send(http::Method::Put, base_url_ + path, &body);
    if (!response) return std::unexpected(std::move(response.error()));
    if (!success(response->status)) return std::unexpected(status_error(*response));
    return {};
}

MapResult<void> CloudMapper::delete_(const std::string& path) const {
    auto response = send(http::Method::Delete, base_url_ + path, nullptr);
    if (!response) return std::unexpected(std::move(response.error()));
    if (!success(response->status)) return std::unexpected(status_error(*response));
    return {};
}

// Areas.

MapResult<models::Area> CloudMapper::create_area(std::string name, std::optional<models::AtlasId> atlas_id) const {
    // The atlas is always written, as null when there is none: {"name": "x", "atlas_id": null}.
    Json body{{"name", std::move(name)}, {"atlas_id", nullptr}};
    if (atlas_id) body["atlas_id"] = atlas_id->to_string();
    return read_as<models::Area>(post("/areas", json_body(body)), models::Area::from_json);
}

MapResult<std::vector<models::Area>> CloudMapper::list_areas() const {
    return read_as<std::vector<models::Area>>(get("/areas"), models::Area::list_from_json);
}

MapResult<models::AreaWithDetails> CloudMapper::get_area(const models::AreaId& area_id) const {
    return read_as<models::AreaWithDetails>(get(area_path(area_id)), models::AreaWithDetails::from_json);
}

MapResult<void> CloudMapper::update_area(const models::AreaId& area_id, models::AreaUpdates updates) const {
    return put_no_response(area_path(area_id), record_body(updates));
}

MapResult<void> CloudMapper::delete_area(const models::AreaId& area_id) const {
    return delete_(area_path(area_id));
}

MapResult<void> CloudMapper::set_area_property(const models::AreaId& area_id, std::string_view name,
                                               std::string_view value) const {
    Json body = property_value(value);
    // The name is free text, unlike the ids and numbers in the rest of the path, so it is encoded
    // to stay within one segment.
    return put_no_response(area_path(area_id) + "/properties/" + http::encode_path_segment(name), json_body(body));
}

MapResult<void> CloudMapper::delete_area_property(const models::AreaId& area_id, std::string_view name) const {
    return delete_(area_path(area_id) + "/properties/" + http::encode_path_segment(name));
}

// Rooms. A room's update goes to the area path followed directly by the room
// number; every other room request goes through "/rooms/".

MapResult<models::Room> CloudMapper::update_room(const models::RoomKey& room, models::RoomUpdates updates) const {
    // For room 7 this ends in "/7", where room_path would give "/rooms/7", so the helper must not
    // be used here.
    std::string path = area_path(room.area_id) + "/" + std::to_string(room.room_number);
    // Unlike the other updates, this one reads the reply and returns the room it describes.
    return read_as<models::Room>(put(path, record_body(updates)), models::Room::from_json);
}

MapResult<void> CloudMapper::delete_room(const models::RoomKey& room) const {
    return delete_(room_path(room));
}

MapResult<void> CloudMapper::set_room_property(const models::RoomKey& room, std::string_view name,
                                               std::string_view value) const {
    Json body = property_value(value);
    return put_no_response(room_path(room) + "/properties/" + http::encode_path_segment(name), json_body(body));
}

MapResult<void> CloudMapper::delete_room_property(const models::RoomKey& room, std::string_view name) const {
    return delete_(room_path(room) + "/properties/" + http::encode_path_segment(name));
}

// Exits, labels and shapes.

MapResult<models::Exit> CloudMapper::create_room_exit(const models::RoomKey& room, models::ExitArgs args) const {
    // An exit is created under its room, but updated and deleted under the area by its own id.
    return read_as<models::Exit>(post(room_path(room) + "/exits", record_body(args)), models::Exit::from_json);
}

MapResult<void> CloudMapper::update_exit(const models::AreaId& area_id, const models::ExitId& exit_id,
                                         models::ExitUpdates updates) const {
    // The reply is checked for its status only, so a caller gets no updated record back.
    return put_no_response(area_path(area_id) + "/exits/" + exit_id.to_string(), record_body(updates));
}

MapResult<void> CloudMapper::delete_exit(const models::AreaId& area_id, const models::ExitId& exit_id) const {
    return delete_(area_path(area_id) + "/exits/" + exit_id.to_string());
}

MapResult<models::Label> CloudMapper::create_label(const models::AreaId& area_id, models::LabelArgs args) const {
    // Creation returns the record from the reply, which is where the caller gets the new label's
    // id for later updates and deletion.
    return read_as<models::Label>(post(area_path(area_id) + "/labels", record_body(args)), models::Label::from_json);
}

MapResult<void> CloudMapper::update_label(const models::AreaId& area_id, const models::LabelId& label_id,
                                          models::LabelUpdates updates) const {
    return put_no_response(area_path(area_id) + "/labels/" + label_id.to_string(), record_body(updates));
}

MapResult<void> CloudMapper::delete_label(const models::AreaId& area_id, const models::LabelId& label_id) const {
    return delete_(area_path(area_id) + "/labels/" + label_id.to_string());
}

MapResult<models::Shape> CloudMapper::create_shape(const models::AreaId& area_id, models::ShapeArgs args) const {
    // Follows the same pattern as labels: creation reads the reply, while update and deletion
    // check the status alone.
    return read_as<models::Shape>(post(area_path(area_id) + "/shapes", record_body(args)), models::Shape::from_json);
}

MapResult<void> CloudMapper::update_shape(const models::AreaId& area_id, const models::ShapeId& shape_id,
                                          models::ShapeUpdates updates) const {
    return put_no_response(area_path(area_id) + "/shapes/" + shape_id.to_string(), record_body(updates));
}

MapResult<void> CloudMapper::delete_shape(const models::AreaId& area_id, const models::ShapeId& shape_id) const {
    return delete_(area_path(area_id) + "/shapes/" + shape_id.to_string());
}

}  // namespace tavrin_map::backends::cloud
