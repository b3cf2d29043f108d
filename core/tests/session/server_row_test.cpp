// When an undecided server row starts to show: after the wait since its first
// byte, or at once when it is too long to be a prompt.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/src/session/runtime/server_row.h"

namespace {

using tavrin_core::session::runtime::ServerRow;
using tavrin_core::session::styled_line::StyledLine;
using namespace std::chrono_literals;

TEST(ServerRow, ALongRowOrAnOldOneStreams) {
    struct Case {
        const char* what;
        std::vector<size_t> pieces;  // sizes, all taken at t0
        std::chrono::milliseconds later;
        bool streaming;
    };
    const size_t big = ServerRow::kStreamBytes;
    const Case cases[] = {
        {"a short row within the wait", {7}, 10ms, false},
        {"a short row past the wait", {7}, 80ms, true},
        {"a row of a read's worth at once", {big}, 0ms, true},
        {"a row that grows to a read's worth", {big - 1, 1}, 0ms, true},
        {"a row just short of it", {big - 1}, 0ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerRow row(80ms);
        const auto t0 = ServerRow::Clock::now();
        EXPECT_FALSE(row.streaming(t0));
        for (size_t size : c.pieces) row.add(StyledLine::from_echo_str(std::string(size, 'x')), t0);
        EXPECT_EQ(row.streaming(t0 + c.later), c.streaming);
        row.end(StyledLine());
        EXPECT_FALSE(row.streaming(t0 + c.later));
    }
}

}  // namespace
