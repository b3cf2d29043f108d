#pragma once
// The client of the cloud map service: JSON over HTTPS, every request
// authorised with the user's API key. Each backend operation is one request.

#include "map/src/backends/cloud/http.h"
#include "map/src/backends/mapper_backend.h"
#include "map/src/models/json.h"

#include <functional>
#include <string>

namespace tavrin_map::backends::cloud {

// The cloud map service's address, built into the application: the session
// parameters (`session_params` in core/src/session.h) hand it to `CloudMapper`
// (tests hand the stand-in's address instead).
inline constexpr const char* kServiceBaseUrl = "https://map.tavrin.app";

// A request body: the compact JSON that is sent, and the indented rendering
// for the request log, made only when that log line is written.
struct Body {
    std::string compact;
    std::function<std::string()> indented;
};

class CloudMapper final : public MapperBackend {
public:
    // `base_url` loses every trailing "/". Nothing is checked here: a bad
    // address or key shows up as an error of the first request.
    CloudMapper(std::string base_url, std::string api_key, http::Timeouts timeouts = {});

    const std::string& base_url() const { return base_url_; }

    // The generic requests. `path` begins with "/" and is appended to the base
    // address as it is. get, post and put answer the reply's "data" member.
    MapResult<models::json::Json> get(const std::string& path) const;
    MapResult<models::json::Json> post(const std::string& path, const Body& body) const;
    MapResult<models::json::Json> put(const std::string& path, const Body& body) const;
    MapResult<void> put_no_response(const std::string& path, const Body& body) const;
    MapResult<void> delete_(const std::string& path) const;

    // Areas.
    MapResult<models::Area> create_area(std::string name, std::optional<models::AtlasId> atlas_id) const override;
    MapResult<std::vector<models::Area>> list_areas() const override;
    MapResult<models::AreaWithDetails> get_area(const models::AreaId& area_id) const override;
    MapResult<void> update_area(const models::AreaId& area_id, models::AreaUpdates updates) const override;
    MapResult<void> delete_area(const models::AreaId& area_id) const override;
    MapResult<void> set_area_property(const models::AreaId& area_id, std::string_view name,
                                      std::string_view value) const override;
    MapResult<void> delete_area_property(const models::AreaId& area_id, std::string_view name) const override;

    // Rooms, exits, labels and shapes.
    MapResult<models::Room> update_room(const models::RoomKey& room, models::RoomUpdates updates) const override;
    MapResult<void> delete_room(const models::RoomKey& room) const override;
    MapResult<void> set_room_property(const models::RoomKey& room, std::string_view name,
                                      std::string_view value) const override;
    MapResult<void> delete_room_property(const models::RoomKey& room, std::string_view name) const override;
    MapResult<models::Exit> create_room_exit(const models::RoomKey& room, models::ExitArgs args) const override;
    MapResult<void> update_exit(const models::AreaId& area_id, const models::ExitId& exit_id,
                                models::ExitUpdates updates) const override;
    MapResult<void> delete_exit(const models::AreaId& area_id, const models::ExitId& exit_id) const override;
    MapResult<models::Label> create_label(const models::AreaId& area_id, models::LabelArgs args) const override;
    MapResult<void> update_label(const models::AreaId& area_id, const models::LabelId& label_id,
                                 models::LabelUpdates updates) const override;
    MapResult<void> delete_label(const models::AreaId& area_id, const models::LabelId& label_id) const override;
    MapResult<models::Shape> create_shape(const models::AreaId& area_id, models::ShapeArgs args) const override;
    MapResult<void> update_shape(const models::AreaId& area_id, const models::ShapeId& shape_id,
                                 models::ShapeUpdates updates) const override;
    MapResult<void> delete_shape(const models::AreaId& area_id, const models::ShapeId& shape_id) const override;

private:
    MapResult<http::Response> send(http::Method method, const std::string& url, const Body* body) const;
    MapResult<models::json::Json> read_data(const http::Response& response) const;
    models::MapError status_error(const http::Response& response) const;
    // The text with every occurrence of the API key masked.
    std::string redact(std::string text) const;
    // At most the first kilobyte of a reply body (or of a text quoting it),
    // redacted, with a note of its full size when it was cut: error pages can
    // be huge, and an error text is logged and handed to scripts.
    std::string body_excerpt(std::string_view body) const;

    http::Client client_;
    std::string base_url_;
    std::string api_key_;
};

}  // namespace tavrin_map::backends::cloud
