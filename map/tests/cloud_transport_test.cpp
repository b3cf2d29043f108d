#include "map/src/backends/cloud.h"
#include "test_support/src/cloud_map_standin.h"
#include "test_support/src/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tavrin_map::backends::cloud::Body;
using tavrin_map::backends::cloud::CloudMapper;
using tavrin_map::backends::cloud::http::encode_path_segment;
using tavrin_map::backends::cloud::http::status_text;
using tavrin_map::backends::cloud::http::Timeouts;
using tavrin_test::CloudMapStandin;
using tavrin_test::fail_kind;
using tavrin_test::fail_status;
using tavrin_test::StandinFailure;
using tavrin_test::StandinFailureRule;

// Its length matters below: the cut-off case counts these 14 bytes in the reported total.
constexpr const char* kKey = "sk-test-4f1c9a";

// A Body pairs the text to send with a function that yields the text to log; here both are the
// same. The lambda captures its own copy, so it stays valid after the argument is gone.
Body json_body(const std::string& compact) {
    return Body{compact, [compact] { return compact; }};
}

TEST(CloudTransport, SendsToTheBaseWithoutTrailingSlashesWithTheKeyAndContentType) {
    CloudMapStandin standin;
    CloudMapper cloud(standin.base_url() + "//", kKey);
    EXPECT_EQ(cloud.base_url(), standin.base_url());

    auto listed = cloud.get("/areas");
    ASSERT_TRUE(listed.has_value()) << listed.error().to_string();
    // The result is the content of the reply's data field, without the envelope around it.
    EXPECT_EQ(*listed, nlohmann::ordered_json::array());
    std::string id = standin.add_area("Town");
    ASSERT_TRUE(cloud.put_no_response("/areas/" + id, json_body(R"({"name":"City","atlas_id":null})")));
    ASSERT_TRUE(cloud.delete_("/areas/" + id));

    auto requests = standin.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/areas");
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].target, "/areas/" + id);
    EXPECT_EQ(requests[1].body, R"({"name":"City","atlas_id":null})");
    EXPECT_EQ(requests[2].method, "DELETE");
    for (const auto& request : requests) EXPECT_EQ(request.authorization, std::string("Bearer ") + kKey);
    // The GET and the PUT each carry exactly one JSON content type, even though the GET has no
    // body. The DELETE sends none.
    for (int i : {0, 1}) {
        EXPECT_EQ(requests[i].content_type, "application/json");
        EXPECT_EQ(requests[i].content_type_count, 1u);
    }
    EXPECT_FALSE(requests[2].content_type.has_value());
}

TEST(CloudTransport, RepliesThatFail) {
    struct Case {
        const char* name;
        StandinFailureRule rule;
        std::string text_start;
    };
    // A 200 with an empty body fails here because post needs a reply to decode; calls that expect
    // no reply accept it. A code without a known reason phrase gets a placeholder in its place.
    std::vector<Case> cases = {
        {"status", fail_status(404, "not found"), "Network error: HTTP 404 Not Found: not found"},
        {"no data", fail_kind(StandinFailure::NoData), "Serialization error: Missing data field in response"},
        {"not json", fail_kind(StandinFailure::NotJson), "Network error: error decoding response body: "},
        {"empty 2xx body", fail_status(200, ""), "Network error: error decoding response body: "},
        {"unknown status", fail_status(599, "odd"), "Network error: HTTP 599 <unknown status code>: odd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudMapStandin standin;
        CloudMapper cloud(standin.base_url(), kKey);
        standin.fail(c.rule);
        auto reply = cloud.post("/areas", json_body(R"({"name":"x","atlas_id":null})"));
        ASSERT_FALSE(reply.has_value());
        // Only the beginning is compared, since the decoder's own wording follows in some cases.
        EXPECT_EQ(reply.error().to_string().substr(0, c.text_start.size()), c.text_start);
    }
}

TEST(CloudTransport, AHugeErrorPageKeepsItsFirstKilobyteAndNotesItsSize) {
    const std::string tail(5'000'000, 'y');
    const std::string x1020(1020, 'x');
    struct Case {
        const char* name;
        StandinFailureRule rule;
        std::string text;  // whole, or how it starts when `bounded_only`
        bool bounded_only = false;
    };
    // The quoted page is limited to 1024 bytes. In the first case the two-byte character starts at
    // byte 1023 and would be split, so it is dropped whole, leaving 1023. In the second the key is
    // replaced before the cut, so 1020 + 4 bytes end in "[red" and no part of the key shows. The
    // totals count the page as received: 1020 + 3 + 2 + 5000000 = 5001025, and 1020 + 14 + 5000000
    // = 5001034.
    std::vector<Case> cases = {
        {"a character across the cut", fail_status(500, x1020 + "xxx\xC3\xA9" + tail),
         "Network error: HTTP 500 Internal Server Error: " + x1020 + "xxx [... 5001025 bytes in all]"},
        {"the key across the cut", fail_status(500, x1020 + kKey + tail),
         "Network error: HTTP 500 Internal Server Error: " + x1020 + "[red [... 5001034 bytes in all]"},
        {"an undecodable 2xx reply", fail_status(200, "\"" + tail),
         "Network error: error decoding response body: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudMapStandin standin;
        CloudMapper cloud(standin.base_url(), kKey);
        standin.fail(c.rule);
        auto reply = cloud.post("/areas", json_body("{}"));
        ASSERT_FALSE(reply.has_value());
        const std::string text = reply.error().to_string();
        if (!c.bounded_only) {
            EXPECT_EQ(text, c.text);
            continue;
        }
        EXPECT_TRUE(text.starts_with(c.text)) << text.substr(0, 200);
        // Allows 1024 bytes of quoted text plus the prefix and the size note.
        EXPECT_LT(text.size(), 1200u);
        // The minimum stops the unsigned subtraction from wrapping when the text is shorter than
        // 60 bytes.
        EXPECT_TRUE(text.ends_with(" bytes in all]")) << text.substr(text.size() - std::min<size_t>(text.size(), 60));
    }
}

TEST(CloudTransport, RequestsWithoutReplyAcceptAny2xxAndNeverReadTheBody) {
    CloudMapStandin standin;
    CloudMapper cloud(standin.base_url(), kKey);
    for (int status : {200, 202, 204}) {
        // A 204 reply has no body by definition, so only the other two carry text that would fail
        // to decode if it were read.
        standin.fail(fail_status(status, status == 204 ? "" : "this is not JSON"));
        EXPECT_TRUE(cloud.put_no_response("/areas/x", json_body("{}"))) << status;
        standin.fail(fail_status(status, ""));
        EXPECT_TRUE(cloud.delete_("/areas/x")) << status;
    }
    auto missing = cloud.delete_("/areas/nowhere");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "Network error: HTTP 404 Not Found: not found");
}

TEST(CloudTransport, AStalledServiceEndsWithANetworkErrorAtTheTimeOut) {
    CloudMapStandin standin;
    // Both limits lie well below the five-second delay, so the call has to end by time-out rather
    // than with a late reply.
    CloudMapper cloud(standin.base_url(), kKey, Timeouts{1000ms, 300ms});
    standin.fail(tavrin_test::fail_delay(5s));
    auto reply = cloud.get("/areas");
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().to_string().starts_with("Network error: ")) << reply.error().to_string();
    // Leaving out the first letter accepts both "Timed out" and "timed out".
    EXPECT_NE(reply.error().to_string().find("imed out"), std::string::npos) << reply.error().to_string();
}

TEST(CloudTransport, AnUnreachableServiceIsANetworkError) {
    std::string dead_url;
    {
        CloudMapStandin standin;
        dead_url = standin.base_url();
    }
    CloudMapper cloud(dead_url, kKey);
    auto reply = cloud.get("/areas");
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().to_string().starts_with("Network error: ")) << reply.error().to_string();
    EXPECT_NE(reply.error().to_string().find(dead_url), std::string::npos);

    // A malformed base does not fail in the constructor; the error comes with the first request.
    CloudMapper bad("not a url at all", kKey);
    EXPECT_FALSE(bad.get("/areas"));
}

TEST(CloudTransport, PathSegmentEncoding) {
    struct Case {
        std::string name;
        std::string encoded;
    };
    // A slash, question mark or hash inside a name is escaped so that the name remains one
    // segment, and a percent sign is escaped so that it is not read as an escape itself. Non-ASCII
    // text is encoded byte by byte from UTF-8. A name of exactly one or two dots is escaped
    // because URL handling treats such segments as navigation; "..." and ".hidden" have no such
    // meaning.
    std::vector<Case> cases = {
        {"notes", "notes"},
        {"A-z_0.9~", "A-z_0.9~"},
        {"a b/c?d%e#f", "a%20b%2Fc%3Fd%25e%23f"},
        {"é", "%C3%A9"},
        {"", ""},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {".hidden", ".hidden"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_path_segment(c.name), c.encoded) << c.name;
}

TEST(CloudTransport, ThePathIsSentAsBuiltWithoutDotSegmentRemoval) {
    CloudMapStandin standin;
    CloudMapper cloud(standin.base_url(), kKey);
    for (std::string path : {"/areas/a/properties/%2E%2E", "/areas/a/properties/..", "/areas/a/./b"}) {
        (void)cloud.delete_(path);
        auto requests = standin.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().target, path);
    }
}

TEST(CloudTransport, StatusTexts) {
    EXPECT_EQ(status_text(200), "200 OK");
    EXPECT_EQ(status_text(204), "204 No Content");
    EXPECT_EQ(status_text(401), "401 Unauthorized");
    EXPECT_EQ(status_text(500), "500 Internal Server Error");
}

TEST(CloudTransport, LogsEveryRequestAndNeverTheKey) {
    // Created ahead of the requests so that the first one is captured too.
    tavrin_test::LogCapture capture;
    CloudMapStandin standin;
    CloudMapper cloud(standin.base_url(), kKey);
    std::string base = standin.base_url();

    ASSERT_TRUE(cloud.get("/areas"));
    // The compact text is what gets sent; the indented one is what the log shows.
    Body body{R"({"a":"x\"y","b":1})", [] { return std::string("{\n  \"a\": \"x\\\"y\",\n  \"b\": 1\n}"); }};
    (void)cloud.post("/areas", body);
    // A service that echoes the key back in its error text.
    standin.fail(fail_status(401, std::string("invalid key ") + kKey));
    auto rejected = cloud.put_no_response("/areas/x", body);
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error().to_string(), "Network error: HTTP 401 Unauthorized: invalid key [redacted]");
    (void)cloud.delete_("/areas/x");

    // A GET logs its start and its status, a POST or PUT logs its address and body, and a DELETE
    // logs one line. The body appears as a quoted string, so real line breaks show up as a
    // backslash and n.
    std::vector<std::string> expected = {
        "GET " + base + "/areas - (initiating)",
        "GET " + base + "/areas - 200 OK",
        "POST " + base + "/areas",
        R"(Body: Ok("{\n  \"a\": \"x\\\"y\",\n  \"b\": 1\n}"))",
        "PUT " + base + "/areas/x",
        R"(Body: Ok("{\n  \"a\": \"x\\\"y\",\n  \"b\": 1\n}"))",
        "DELETE " + base + "/areas/x",
    };
    EXPECT_EQ(capture.messages("tavrin_map::backends::cloud"), expected);
    // Goes through all captured records, not just those of the cloud target compared above.
    for (const auto& record : capture.records()) {
        EXPECT_EQ(record.level, "info");
        EXPECT_EQ(record.message.find(kKey), std::string::npos) << record.message;
    }
}

}  // namespace
