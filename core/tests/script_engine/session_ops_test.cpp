// The session ops that need no other session: identity, the map location and
// their argument rules.

#include <gtest/gtest.h>

#include "core/tests/script_engine/describe.h"
#include "core/tests/script_engine/ops_fixture.h"

namespace {

using namespace script_engine_test;

TEST(SessionOps, OwnSessionAndMapLocation) {
    struct Case {
        const char* code;
        const char* result;
    };
    // A location id is a pair of 64-bit halves, high half first. The low half of the first case is
    // above 2^53 and needs a BigInt to stay exact. Numbers are converted to 32 bits as JavaScript
    // does: 3.7 becomes 3 and 4294967295 wraps to -1. Text is refused even when it reads as a
    // number.
    const Case cases[] = {
        {"String(o.op_tavrin_get_current_session())", "3"},
        {"o.op_tavrin_mapper_set_current_location([4822678189205111, 9843086184167632639n], 3.7)",
         "Location 00112233-4455-6677-8899-aabbccddeeff 3"},
        {"o.op_tavrin_mapper_set_current_location([0, 1])", "Location 00000000-0000-0000-0000-000000000001 none"},
        {"o.op_tavrin_mapper_set_current_location([0, 1], 4294967295)",
         "Location 00000000-0000-0000-0000-000000000001 -1"},
        {"o.op_tavrin_mapper_set_current_location([0, 1], '3')", "throws: TypeError: expected i32"},
        {"o.op_tavrin_mapper_set_current_location([0, 1, 2], 3)",
         "throws: TypeError: invalid id pair length: expected 2, found 3"},
        {"o.op_tavrin_session_echo('3', 'x')", "throws: TypeError: expected u32"},
        {"o.op_tavrin_session_send(3, { toString() { throw new Error('no text'); } })", "throws: Error: no text"},
        {"o.op_tavrin_session_reload(null)", "throws: TypeError: expected u32"},
    };
    for (const auto& c : cases) {
        OpsFixture f;
        f.eval("var o = core.ops;");
        std::string result = f.eval(c.code);
        std::string actions = describe(f.actions());
        // An op that queues nothing, such as the one for the own session, is judged by its value.
        // A throw takes precedence over actions.
        EXPECT_EQ(result.starts_with("throws: ") || actions.empty() ? result : actions, c.result) << c.code;
    }
}

}  // namespace
