#pragma once
// The script form of map ids: an id pair [hi, lo], where hi is the UUID's bytes
// 0 to 7 and lo its bytes 8 to 15, each read as a big-endian unsigned 64-bit
// number. A half is a Number when it is at most 2^53 - 1, else a BigInt, so
// 00112233-4455-6677-8899-aabbccddeeff crosses as
// [4822678189205111, 9843086184167632639n].
//
// Reading accepts what writing gives back, and is lenient in the usual way of
// script numbers: any object with the properties "0" and "1" (an array must
// have length 2), each half a Number (truncated toward zero, clamped to
// 0 .. 2^64 - 1, NaN 0) or a BigInt (its low 64 bits). Anything else throws a
// `js_runtime::ScriptError` TypeError; a getter that throws propagates as
// `js_runtime::ExceptionPending`.

#include <v8.h>

#include <array>
#include <cstdint>

#include "map/src/models/ids.h"
#include "platform/js_runtime/src/convert.h"

namespace tavrin_core::session::runtime::script_engine::mapper {

using UuidBytes = std::array<std::uint8_t, 16>;

v8::Local<v8::Array> make_id_pair(v8::Isolate* isolate, const UuidBytes& bytes);

template <typename Tag>
v8::Local<v8::Array> make_id_pair(v8::Isolate* isolate, const tavrin_map::models::Uuid<Tag>& id) {
    return make_id_pair(isolate, id.bytes);
}

UuidBytes read_id_pair_bytes(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Value> value);

template <typename Id>
Id read_id_pair(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Value> value) {
    return Id{read_id_pair_bytes(isolate, context, value)};
}

// Argument i of an op call as an id.
template <typename Id>
Id id_arg(const js_runtime::OpCall& call, int i) {
    return read_id_pair<Id>(call.isolate(), call.context(), call.arg(i));
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper
