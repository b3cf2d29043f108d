// Id pairs crossing the script boundary in both directions.

#include <gtest/gtest.h>

#include "core/src/session/runtime/script_engine/mapper/id_pair.h"
#include "platform/js_runtime/tests/runtime_fixture.h"

namespace {

using namespace tavrin_core::session::runtime::script_engine::mapper;
using js_runtime_test::eval;
using tavrin_map::models::AreaId;

// Builds a runtime with one op for each direction: op_id_text reads a script value as an id and
// returns its text, and op_id_pair parses the text and returns the pair.
std::unique_ptr<js_runtime::Runtime> id_runtime() {
    js_runtime::Extension ext{.name = "ids"};
    ext.ops.push_back(js_runtime::OpDecl::sync_op("op_id_text", [](js_runtime::OpCall& call) {
        call.set_return(std::string_view(id_arg<AreaId>(call, 0).to_string()));
    }));
    ext.ops.push_back(js_runtime::OpDecl::sync_op("op_id_pair", [](js_runtime::OpCall& call) {
        // The parse result is dereferenced unchecked, so scripts here must pass well-formed id
        // text.
        call.set_return(make_id_pair(call.isolate(), *AreaId::parse(call.text(0))));
    }));
    js_runtime::RuntimeOptions options;
    options.extensions.push_back(std::move(ext));
    auto rt = js_runtime_test::make_runtime(std::move(options));
    // The type is printed along with the digits because a number and a bigint of equal value print
    // alike.
    eval(*rt,
         "var text = core.ops.op_id_text, pair = core.ops.op_id_pair;"
         "function show(p) { return p.map(h => typeof h + ':' + String(h)).join(','); }");
    return rt;
}

TEST(IdPair, ConvertsBothWays) {
    auto rt = id_runtime();
    ASSERT_TRUE(rt);
    // The high half is the first 16 hex digits. A half up to 9007199254740991 (2^53 - 1) comes out
    // as a number and a larger one as a bigint, so 0x0020000000000000 is the first to switch. On
    // the way in either type is accepted. Numbers are cut to whole values and clamped to 64
    // unsigned bits: -5 and NaN give 0, 1.9 gives 1 and 1e30 gives all ones. Bigints wrap instead,
    // so -1n gives all ones. An array must have length 2, but a plain object needs just the keys 0
    // and 1.
    struct Case {
        const char* code;
        const char* expected;
    } cases[] = {
        {"show(pair('00112233-4455-6677-8899-aabbccddeeff'))", "number:4822678189205111,bigint:9843086184167632639"},
        {"show(pair('001fffff-ffff-ffff-0020-000000000000'))", "number:9007199254740991,bigint:9007199254740992"},
        {"show(pair('00200000-0000-0000-001f-ffffffffffff'))", "bigint:9007199254740992,number:9007199254740991"},
        {"text([4822678189205111, 9843086184167632639n])", "00112233-4455-6677-8899-aabbccddeeff"},
        {"text([4822678189205111n, 9843086184167632639n])", "00112233-4455-6677-8899-aabbccddeeff"},
        {"text(pair('ffffffff-ffff-ffff-0000-000000000001'))", "ffffffff-ffff-ffff-0000-000000000001"},
        {"text({0: 1, 1: 2})", "00000000-0000-0001-0000-000000000002"},
        {"text([-5, 1.9])", "00000000-0000-0000-0000-000000000001"},
        {"text([-1n, 0])", "ffffffff-ffff-ffff-0000-000000000000"},
        {"text([NaN, 1e30])", "00000000-0000-0000-ffff-ffffffffffff"},
        {"text([1, 2, 3])", "throws: TypeError: invalid id pair length: expected 2, found 3"},
        {"text([1])", "throws: TypeError: invalid id pair length: expected 2, found 1"},
        {"text({0: 1})", "throws: TypeError: invalid id pair element: expected Number or BigInt, found undefined"},
        {"text([1, '2'])", "throws: TypeError: invalid id pair element: expected Number or BigInt, found string"},
        {"text('ab')", "throws: TypeError: invalid id: expected an id pair [hi, lo], found string"},
        {"text(null)", "throws: TypeError: invalid id: expected an id pair [hi, lo], found null"},
        {"text()", "throws: TypeError: invalid id: expected an id pair [hi, lo], found undefined"},
        {"text({get 0() { throw new RangeError('getter'); }, 1: 0})", "throws: RangeError: getter"},
    };
    // The code is attached to each check because the rows have no names.
    for (const auto& c : cases) EXPECT_EQ(eval(*rt, c.code), c.expected) << c.code;
}

}  // namespace
