/*
 * Runs an HTTP server on the loopback interface that keeps areas, rooms, exits, labels, shapes and
 * properties as JSON in memory. handle() records each request, lets the first matching failure
 * rule replace or delay the answer, and otherwise passes the split path to route(), which reads or
 * changes areas_ and builds the reply. Test code reaches the same data directly through
 * add_area(), put_room() and area(). The server's threads and the test share areas_, requests_,
 * rules_ and stopping_, all guarded by mutex_, while changed_ wakes those waiting for a request or
 * for shutdown.
 */
#include "test_support/src/cloud_map_standin.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <httplib.h>

#include <charconv>
#include <ctime>
#include <random>
#include <stdexcept>

namespace tavrin_test {

using nlohmann::ordered_json;

namespace {

// Turns each %XX with two hex digits into one byte, so "a%2Fb" gives "a/b". A percent sign without
// two hex digits after it is copied as it stands, and a plus sign is not turned into a space.
std::string decode_segment(const std::string& segment) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size()) {
            int hi = hex(segment[i + 1]), lo = hex(segment[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += segment[i];
    }
    return out;
}

// Cuts off the query and fragment, then splits on slashes without decoding, so an encoded slash
// stays inside its segment. Empty segments are kept: "/areas/" gives "areas" and "", which route()
// treats as a path of two segments. A target that does not begin with a slash gives no segments.
std::vector<std::string> split_path(const std::string& target) {
    std::string path = target.substr(0, target.find_first_of("?#"));
    std::vector<std::string> segments;
    size_t start = 1;
    if (path.empty() || path[0] != '/') return segments;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

// The whole text must be a decimal int32: "12" and "-5" pass, while "", "12a", "+5" and
// "2147483648" give nullopt, which route() answers with 404.
std::optional<int32_t> parse_room_number(const std::string& text) {
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string now_rfc3339() {
    return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(std::time(nullptr)));
}

// Copies every non-null member of `updates` that `target` knows into `target`.
void apply_updates(ordered_json& target, const ordered_json& updates) {
    // A body that is valid JSON but not an object changes nothing and raises no error.
    if (!updates.is_object()) return;
    for (auto it = updates.begin(); it != updates.end(); ++it) {
        // Null means "leave as it is", so an update cannot clear a member by sending null. Unknown
        // keys are dropped, which is why new records must start with every member that a later PUT
        // may change.
        if (it.value().is_null() || !target.contains(it.key())) continue;
        target[it.key()] = it.value();
    }
}

// Keeps names unique within the list: a known name gets its new value in place and holds its
// position, a new one goes to the end.
void set_property(ordered_json& properties, const std::string& name, const std::string& value) {
    for (auto& property : properties) {
        if (property["name"] == name) {
            property["value"] = value;
            return;
        }
    }
    properties.push_back(ordered_json{{"name", name}, {"value", value}});
}

bool remove_property(ordered_json& properties, const std::string& name) {
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if ((*it)["name"] == name) {
            // The erase invalidates the iterator, so the loop must end here.
            properties.erase(it);
            return true;
        }
    }
    return false;
}

ordered_json area_record(const ordered_json& area) {
    ordered_json out;
    // The area is const, so operator[] cannot add a missing key; each key listed here must have
    // been written by new_area().
    for (const char* key : {"id", "user_id", "atlas_id", "name", "created_at", "rev"}) out[key] = area[key];
    return out;
}

// A new area as the service stores it: no rooms, labels, shapes or properties.
ordered_json new_area(const std::string& id, ordered_json atlas_id, ordered_json name) {
    return ordered_json{{"id", id},
                        {"user_id", nullptr},
                        {"atlas_id", std::move(atlas_id)},
                        {"name", std::move(name)},
                        {"created_at", now_rfc3339()},
                        {"rev", 1},
                        {"properties", ordered_json::array()},
                        {"rooms", ordered_json::array()},
                        {"labels", ordered_json::array()},
                        {"shapes", ordered_json::array()}};
}

// Gives a room every member from the start. apply_updates() copies only keys that already exist,
// so a member left out here would be silently ignored in a room PUT.
ordered_json blank_room(int32_t number) {
    return ordered_json{{"room_number", number},
                        {"title", ""},
                        {"description", ""},
                        {"level", 0},
                        {"x", 0.0},
                        {"y", 0.0},
                        {"color", ""},
                        {"properties", ordered_json::array()},
                        {"exits", ordered_json::array()}};
}

// Returns a pointer into the list itself, so changes through it are stored. It is good only until
// the list grows or loses an element.
ordered_json* find_by_id(ordered_json& list, const std::string& id) {
    for (auto& item : list)
        if (item["id"] == id) return &item;
    return nullptr;
}

ordered_json* find_room(ordered_json& area, int32_t number) {
    for (auto& room : area["rooms"])
        if (room["room_number"] == number) return &room;
    return nullptr;
}

}  // namespace

// Leaves method, target and times at their defaults; a caller can set them on the returned rule
// before passing it to fail().
StandinFailureRule fail_status(int status, std::string body) {
    StandinFailureRule rule;
    rule.status = status;
    rule.body = std::move(body);
    return rule;
}

StandinFailureRule fail_kind(StandinFailure kind) {
    StandinFailureRule rule;
    rule.kind = kind;
    return rule;
}

StandinFailureRule fail_delay(std::chrono::milliseconds delay) {
    StandinFailureRule rule;
    rule.kind = StandinFailure::Delay;
    rule.delay = delay;
    return rule;
}

CloudMapStandin::CloudMapStandin() : server_(std::make_unique<httplib::Server>()) {
    server_->set_keep_alive_max_count(100000);
    server_->set_tcp_nodelay(true);
    // The handler captures this, so the object must stay at its address while the server runs. The
    // ".*" patterns send every path of these four methods to handle(), so requests for unknown
    // paths are recorded too.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    // Binding comes before the thread starts, so that the port the system picked is known for
    // base_url_ and a failure can be thrown from here. The wait at the end lets a caller send
    // requests as soon as the constructor returns.
    int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("cloud map stand-in: cannot bind a port");
    base_url_ = fmt::format("http://127.0.0.1:{}", port);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CloudMapStandin::~CloudMapStandin() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock and announced before the server stops, so that a handler sitting in a
        // Delay wakes at once. Otherwise the join below could last as long as the longest delay.
        stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

// Rules are tried in the order they were added, so an earlier broad rule hides a later narrow one
// for as long as it lasts.
void CloudMapStandin::fail(StandinFailureRule rule) {
    std::lock_guard lock(mutex_);
    rules_.push_back(std::move(rule));
}

std::vector<RecordedRequest> CloudMapStandin::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Counts all requests held since the last clear_requests(), not those arriving after this call.
// Returns false on timeout. A request is counted before it is answered, so true does not mean its
// reply has been sent.
bool CloudMapStandin::wait_for_requests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void CloudMapStandin::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Builds a random version 4 UUID from two 64-bit numbers. The generator is thread_local, so server
// threads and the test thread do not share its state.
std::string CloudMapStandin::new_id() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    uint64_t hi = rng(), lo = rng();
    // Puts the version digit 4 and the variant bits in place: low bits 0xABCD of hi become 0x4BCD,
    // and top bits 0xFFFF of lo become 0xBFFF.
    hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;
    lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
    return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", hi >> 32, (hi >> 16) & 0xFFFF, hi & 0xFFFF, lo >> 48,
                       lo & 0xFFFFFFFFFFFFULL);
}

std::string CloudMapStandin::add_area(const std::string& name) {
    std::lock_guard lock(mutex_);
    std::string id = new_id();
    areas_.push_back(new_area(id, nullptr, name));
    return id;
}

// Lays the given members over a blank room and replaces any room of that number whole, unlike the
// PUT in route(), which keeps members not sent. Without "room_number" the room gets number 0. The
// area's "rev" stays as it is.
void CloudMapStandin::put_room(const std::string& area_id, ordered_json room) {
    std::lock_guard lock(mutex_);
    ordered_json* area = find_area(area_id);
    if (!area) throw std::runtime_error("cloud map stand-in: no area " + area_id);
    int32_t number = room.value("room_number", 0);
    ordered_json full = blank_room(number);
    for (auto it = room.begin(); it != room.end(); ++it) full[it.key()] = it.value();
    if (ordered_json* existing = find_room(*area, number))
        *existing = std::move(full);
    else
        (*area)["rooms"].push_back(std::move(full));
}

// Returns a copy of the whole area, rooms included, so the caller can inspect it after the lock is
// released.
std::optional<ordered_json> CloudMapStandin::area(const std::string& area_id) const {
    std::lock_guard lock(mutex_);
    for (const auto& area : areas_)
        if (area["id"] == area_id) return area;
    return std::nullopt;
}

// Takes no lock: the caller must hold mutex_ for as long as it uses the pointer, and adding or
// erasing areas invalidates it.
ordered_json* CloudMapStandin::find_area(const std::string& id) {
    for (auto& area : areas_)
        if (area["id"] == id) return &area;
    return nullptr;
}

// Works in three steps, each taking mutex_ for itself: record the request and pick a rule, act out
// the failure, then route. The lock is not held in between, so other requests can be handled
// during a delay.
void CloudMapStandin::handle(const httplib::Request& req, httplib::Response& res) {
    std::optional<StandinFailureRule> failure;
    {
        std::lock_guard lock(mutex_);
        RecordedRequest recorded{req.method, req.target, std::nullopt, std::nullopt, 0, req.body};
        if (req.has_header("Authorization")) recorded.authorization = req.get_header_value("Authorization");
        recorded.content_type_count = req.get_header_value_count("Content-Type");
        if (recorded.content_type_count > 0) recorded.content_type = req.get_header_value("Content-Type");
        requests_.push_back(std::move(recorded));
        for (auto it = rules_.begin(); it != rules_.end(); ++it) {
            if (!it->method.empty() && it->method != req.method) continue;
            // Compared with the raw target, so a query string or percent encoding must match
            // exactly. An empty method or target matches any.
            if (!it->target.empty() && it->target != req.target) continue;
            failure = *it;
            // The rule was copied above, so it can be erased here. With times 2 it serves two
            // requests and is gone; with times 0 it stays for good. The loop must end after the
            // erase, as the iterator is no longer valid.
            if (it->times > 0 && --it->times == 0) rules_.erase(it);
            break;
        }
    }
    // Comes before the failure is acted out, so wait_for_requests() also sees requests that are
    // about to fail or be delayed.
    changed_.notify_all();

    if (failure) {
        // Status, NoData and NotJson return without reaching route(), so the stored data stays
        // unchanged. Delay only leaves the switch, and the request is then served as usual.
        switch (failure->kind) {
            case StandinFailure::Status:
                res.status = failure->status;
                res.set_content(failure->body, "text/plain");
                return;
            case StandinFailure::NoData:
                res.status = 200;
                res.set_content(R"({"message":"ok"})", "application/json");
                return;
            case StandinFailure::NotJson:
                res.status = 200;
                res.set_content("this is not JSON", "application/json");
                return;
            case StandinFailure::Delay: {
                std::unique_lock lock(mutex_);
                // Waiting releases mutex_. Other requests also signal changed_, but the predicate
                // sends the wait back to sleep until the delay is over or the destructor sets
                // stopping_.
                changed_.wait_for(lock, failure->delay, [&] { return stopping_; });
                break;
            }
        }
    }

    Reply reply;
    {
        std::lock_guard lock(mutex_);
        try {
            reply = route(req.method, split_path(req.target), req.body);
        } catch (const std::exception& e) {
            // Malformed JSON, a missing key read with at() and a value of the wrong type all throw
            // inside route() and end up here as 400.
            reply = Reply{400, fmt::format("bad request: {}", e.what()), "text/plain"};
        }
    }
    res.status = reply.status;
    if (!reply.body.empty()) res.set_content(reply.body, reply.content_type);
}

// Chooses by the number of segments first, then by their names and the method; whatever matches
// nothing gets 404. The caller must hold mutex_, since areas_ is read and changed here without
// locking.
CloudMapStandin::Reply CloudMapStandin::route(const std::string& method, const std::vector<std::string>& seg,
                                              const std::string& body) {
    auto data = [](int status, const ordered_json& record) {
        return Reply{status, ordered_json{{"data", record}}.dump()};
    };
    const Reply not_found{404, "not found", "text/plain"};
    const Reply no_content{204, "", ""};
    // Parsed only when a branch asks for it, so GET and DELETE work with an empty body.
    auto request_body = [&] { return ordered_json::parse(body); };
    // PUT sets and DELETE removes the property named by `segment`.
    auto property_request = [&](ordered_json& properties, const std::string& segment) -> Reply {
        // Decoding happens here, after the split, so a property name may itself contain a slash.
        std::string name = decode_segment(segment);
        if (method == "PUT") {
            set_property(properties, name, request_body().at("value").get<std::string>());
            return no_content;
        }
        if (method == "DELETE") return remove_property(properties, name) ? no_content : not_found;
        return not_found;
    };

    if (seg.empty() || seg[0] != "areas") return not_found;
    if (seg.size() == 1) {
        if (method == "GET") {
            ordered_json list = ordered_json::array();
            for (const auto& area : areas_) list.push_back(area_record(area));
            return data(200, list);
        }
        if (method == "POST") {
            ordered_json args = request_body();
            std::string id = new_id();
            // Both keys must be present, though either may be null; at() throws before anything is
            // added.
            areas_.push_back(new_area(id, args.at("atlas_id"), args.at("name")));
            return data(201, area_record(areas_.back()));
        }
        return not_found;
    }

    // This pointer leads into areas_. The branches below may use it because none of them adds an
    // area, and the one that erases areas returns at once.
    ordered_json* area = find_area(seg[1]);
    if (!area) return not_found;

    if (seg.size() == 2) {
        if (method == "GET") return data(200, *area);
        if (method == "PUT") {
            // Only this request raises "rev", for example from 1 to 2; changes to rooms, exits,
            // labels, shapes or properties leave it alone.
            apply_updates(*area, request_body());
            (*area)["rev"] = (*area)["rev"].get<int64_t>() + 1;
            return data(200, area_record(*area));
        }
        if (method == "DELETE") {
            std::erase_if(areas_, [&](const ordered_json& a) { return a["id"] == seg[1]; });
            return no_content;
        }
        return not_found;
    }

    // With three segments this is a room number, "labels" or "shapes"; with more it names the
    // collection that the following segments address.
    const std::string& kind = seg[2];
    if (seg.size() == 3) {
        if (method == "PUT") {  // a room: "/areas/{id}/{number}"
            auto number = parse_room_number(kind);
            if (!number) return not_found;
            ordered_json* room = find_room(*area, *number);
            // A PUT to an unknown number creates the room. The pointer is taken after the
            // push_back, which may move the array's elements.
            if (!room) {
                (*area)["rooms"].push_back(blank_room(*number));
                room = &(*area)["rooms"].back();
            }
            apply_updates(*room, request_body());
            ordered_json reply{{"area_id", seg[1]}};
            for (const char* key : {"room_number", "title", "description", "level", "x", "y", "color"})
                reply[key] = (*room)[key];
            // Not stored in the room: each PUT reports the current time.
            reply["created_at"] = now_rfc3339();
            return data(200, reply);
        }
        if (method == "POST" && (kind == "labels" || kind == "shapes")) {
            ordered_json record{{"id", new_id()}};
            ordered_json args = request_body();
            for (auto it = args.begin(); it != args.end(); ++it) record[it.key()] = it.value();
            // operator[] adds a missing key as null, so an absent member and an explicit null both
            // get the default. The same holds for "stroke_width" below.
            if (kind == "labels" && record["background_color"].is_null()) record["background_color"] = "";
            if (kind == "shapes" && record["stroke_width"].is_null()) record["stroke_width"] = 1.0;
            (*area)[kind].push_back(record);
            return data(201, record);
        }
        return not_found;
    }

    if (kind == "properties" && seg.size() == 4) return property_request((*area)["properties"], seg[3]);

    // The path names the exit by id alone, so all rooms of the area are searched. Erasing inside
    // the loop works because the function returns straight after it.
    if (kind == "exits" && seg.size() == 4) {
        for (auto& room : (*area)["rooms"]) {
            auto& exits = room["exits"];
            for (auto it = exits.begin(); it != exits.end(); ++it) {
                if ((*it)["id"] != seg[3]) continue;
                if (method == "PUT") {
                    apply_updates(*it, request_body());
                    return no_content;
                }
                if (method == "DELETE") {
                    exits.erase(it);
                    return no_content;
                }
                return not_found;
            }
        }
        return not_found;
    }

    if ((kind == "labels" || kind == "shapes") && seg.size() == 4) {
        ordered_json* record = find_by_id((*area)[kind], seg[3]);
        if (!record) return not_found;
        if (method == "PUT") {
            apply_updates(*record, request_body());
            return no_content;
        }
        if (method == "DELETE") {
            // std::erase_if needs the underlying vector, hence get_ref. The record pointer must
            // not be used after this.
            std::erase_if((*area)[kind].get_ref<ordered_json::array_t&>(),
                          [&](const ordered_json& r) { return r["id"] == seg[3]; });
            return no_content;
        }
        return not_found;
    }

    if (kind == "rooms" && seg.size() >= 4) {
        auto number = parse_room_number(seg[3]);
        if (!number) return not_found;
        ordered_json* room = find_room(*area, *number);
        if (!room) return not_found;
        if (seg.size() == 4 && method == "DELETE") {
            // Removes the room with its own exits and properties; exits in other rooms that lead
            // to it stay.
            std::erase_if((*area)["rooms"].get_ref<ordered_json::array_t&>(),
                          [&](const ordered_json& r) { return r["room_number"] == *number; });
            return no_content;
        }
        if (seg.size() == 5 && seg[4] == "exits" && method == "POST") {
            ordered_json args = request_body();
            ordered_json exit{{"id", new_id()}};
            // All ten keys must be in the body, even if null, or at() throws and the answer is
            // 400. Other keys are dropped, whereas a new label or shape keeps whatever it was
            // sent.
            for (const char* key : {"from_direction", "to_area_id", "to_room_number", "to_direction", "path",
                                    "is_hidden", "is_closed", "is_locked", "weight", "command"})
                exit[key] = args.at(key);
            if (exit["path"].is_null()) exit["path"] = "";
            if (exit["command"].is_null()) exit["command"] = "";
            // Not taken from the body, but stored so that a later PUT on the exit can change them
            // through apply_updates().
            exit["style"] = "Normal";
            exit["color"] = "";
            (*room)["exits"].push_back(exit);
            return data(201, exit);
        }
        if (seg.size() == 6 && seg[4] == "properties") return property_request((*room)["properties"], seg[5]);
    }
    // Also reached by paths under "rooms" that matched no branch above, such as a PUT on
    // "/areas/{id}/rooms/5".
    return not_found;
}

}  // namespace tavrin_test
