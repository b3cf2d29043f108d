#pragma once
// A local stand-in for the cloud map service: an HTTP server on 127.0.0.1 that
// keeps areas, rooms, exits, labels and shapes in memory as JSON, answers the
// map client's requests (null in an update body means "no change"), records
// every request it gets, and can be told to fail.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tavrin_test {

struct RecordedRequest {
    std::string method;
    std::string target;  // the request target exactly as it arrived (path and query, not decoded)
    std::optional<std::string> authorization;
    std::optional<std::string> content_type;
    size_t content_type_count = 0;
    std::string body;
};

enum class StandinFailure {
    Status,   // answer with `status` and `body` as plain text
    NoData,   // answer 200 with a JSON object without "data"
    NotJson,  // answer 200 with a body that is not JSON
    Delay,    // wait `delay`, then answer as usual
};

struct StandinFailureRule {
    StandinFailure kind = StandinFailure::Status;
    int status = 500;
    std::string body;
    std::chrono::milliseconds delay{0};
    std::string method;  // empty: any method
    std::string target;  // empty: any target; else the exact request target
    int times = 1;       // how many matching requests fail; negative: all of them
};

// Shorthands for the usual rules (they match any request).
StandinFailureRule fail_status(int status, std::string body);
StandinFailureRule fail_kind(StandinFailure kind);
StandinFailureRule fail_delay(std::chrono::milliseconds delay);

class CloudMapStandin {
public:
    CloudMapStandin();
    ~CloudMapStandin();
    CloudMapStandin(const CloudMapStandin&) = delete;
    CloudMapStandin& operator=(const CloudMapStandin&) = delete;

    // "http://127.0.0.1:<port>"
    const std::string& base_url() const { return base_url_; }

    void fail(StandinFailureRule rule);

    std::vector<RecordedRequest> requests() const;
    // Waits (bounded by `timeout`) until at least `count` requests have arrived.
    bool wait_for_requests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    void clear_requests();

    // Seeding and inspecting the stored map. Areas are in their AreaWithDetails
    // form; ids are lowercase hyphenated UUID texts.
    std::string add_area(const std::string& name);
    // Adds or replaces a room of an area; absent members of `room` get defaults.
    void put_room(const std::string& area_id, nlohmann::ordered_json room);
    std::optional<nlohmann::ordered_json> area(const std::string& area_id) const;

private:
    struct Reply {
        int status = 200;
        std::string body;
        std::string content_type = "application/json";
    };

    void handle(const httplib::Request& req, httplib::Response& res);
    Reply route(const std::string& method, const std::vector<std::string>& segments, const std::string& body);
    nlohmann::ordered_json* find_area(const std::string& id);
    std::string new_id();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string base_url_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<RecordedRequest> requests_;
    std::deque<StandinFailureRule> rules_;
    std::vector<nlohmann::ordered_json> areas_;
    uint64_t id_counter_ = 0;
};

}  // namespace tavrin_test
