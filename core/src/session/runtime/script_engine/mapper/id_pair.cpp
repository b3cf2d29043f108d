/*
 * Converts 16-byte map ids to two-element script arrays and back. Each half goes through one
 * 64-bit number, and the loading and storing helpers mirror each other's byte order, so an id
 * survives the round trip.
 */
#include "core/src/session/runtime/script_engine/mapper/id_pair.h"

#include <string>

#include "core/src/session/runtime/script_engine/mapper/handles.h"

namespace tavrin_core::session::runtime::script_engine::mapper {
namespace {

// The offset must leave 8 bytes, so it is 0 or 8. Bytes 00 11 22 33 44 55 66 77 give
// 0x0011223344556677.
std::uint64_t load_be(const UuidBytes& bytes, std::size_t offset) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | bytes[offset + i];
    return value;
}

void store_be(UuidBytes& bytes, std::size_t offset, std::uint64_t value) {
    // The shift runs from 56 for the first byte down to 0 for the last.
    for (std::size_t i = 0; i < 8; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
}

std::uint64_t read_half(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    // Checked before the conversion, so a string such as "5" is refused, not coerced.
    if (!value->IsNumber() && !value->IsBigInt())
        js_runtime::throw_type_error("invalid id pair element: expected Number or BigInt, found " +
                                     value_kind(isolate, value));
    return js_runtime::to_u64(value);
}

}  // namespace

v8::Local<v8::Array> make_id_pair(v8::Isolate* isolate, const UuidBytes& bytes) {
    v8::Local<v8::Value> halves[2] = {js_runtime::make_u64(isolate, load_be(bytes, 0)),
                                      js_runtime::make_u64(isolate, load_be(bytes, 8))};
    return v8::Array::New(isolate, halves, 2);
}

UuidBytes read_id_pair_bytes(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Value> value) {
    if (!value->IsObject())
        js_runtime::throw_type_error("invalid id: expected an id pair [hi, lo], found " + value_kind(isolate, value));
    // Only real arrays have their length checked. A plain object lacking "1" fails later, when
    // read_half meets undefined.
    if (value->IsArray()) {
        std::uint32_t length = value.As<v8::Array>()->Length();
        if (length != 2)
            js_runtime::throw_type_error("invalid id pair length: expected 2, found " + std::to_string(length));
    }
    v8::Local<v8::Object> object = value.As<v8::Object>();
    UuidBytes bytes{};
    for (std::uint32_t i = 0; i < 2; ++i) {
        v8::Local<v8::Value> half;
        // An empty result means the property get threw. That script exception is already pending,
        // so no new error is made.
        if (!object->Get(context, i).ToLocal(&half)) throw js_runtime::ExceptionPending();
        store_be(bytes, 8 * i, read_half(isolate, half));
    }
    return bytes;
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper
