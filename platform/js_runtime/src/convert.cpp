/*
 * Converts between V8 values and C++ types in both directions. The integer readers accept Number
 * and BigInt, pass doubles through the truncate helpers so that no cast is out of range, and then
 * keep the low bits. A value of the wrong type ends in a type error, except in to_bool and
 * to_text, which fall back to false and empty text, and to_string, which converts it. The makers
 * go the other way and report failure as a ScriptError.
 */
#include "platform/js_runtime/src/convert.h"

#include <cmath>
#include <limits>

namespace js_runtime {
namespace {

constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo64 = 18446744073709551616.0;
constexpr double kTwo63 = 9223372036854775808.0;

std::uint64_t truncate_u64(double d) {
    if (std::isnan(d) || d <= 0) return 0;
    // Casting a double that does not fit is undefined behaviour, so the range is cut off first.
    // 2^64 is exact as a double, while the largest uint64 is not.
    if (d >= kTwo64) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(d);
}

std::int64_t truncate_i64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= kTwo63) return std::numeric_limits<std::int64_t>::max();
    // The bounds differ on purpose: -2^63 is itself a valid int64 and may be cast, whereas +2^63
    // is one too many.
    if (d < -kTwo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

bool is_integer(double d) {
    return std::isfinite(d) && std::trunc(d) == d;
}

}  // namespace

std::uint32_t to_u32(v8::Local<v8::Value> value) {
    if (value->IsNumber()) {
        double d = value.As<v8::Number>()->Value();
        if (is_integer(d) && d >= 0 && d < kTwo32) return static_cast<std::uint32_t>(d);
        // Negative integers down to -2^31 wrap as in two's complement: -1 becomes 4294967295.
        if (is_integer(d) && d < 0 && d >= -2147483648.0) return static_cast<std::uint32_t>(d + kTwo32);
        // Fractions and numbers out of range land here: 2.9 gives 2, -1.5 gives 0, and 2^32 + 5
        // keeps its low 32 bits, 5.
        return static_cast<std::uint32_t>(truncate_u64(d));
    }
    if (value->IsBigInt()) return static_cast<std::uint32_t>(value.As<v8::BigInt>()->Uint64Value());
    throw_type_error("expected u32");
}

// The two kinds treat negatives differently: the Number -1 is clamped to 0, while the BigInt -1n
// wraps to 2^64 - 1.
std::uint64_t to_u64(v8::Local<v8::Value> value) {
    if (value->IsNumber()) return truncate_u64(value.As<v8::Number>()->Value());
    if (value->IsBigInt()) return value.As<v8::BigInt>()->Uint64Value();
    throw_type_error("expected u64");
}

std::int32_t to_i32(v8::Local<v8::Value> value) {
    if (value->IsNumber()) {
        double d = value.As<v8::Number>()->Value();
        // Also takes the unsigned half of the range, so 4294967295 comes out as -1.
        if (is_integer(d) && d >= -2147483648.0 && d < kTwo32)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(d)));
        // NaN gives 0; positive infinity saturates to the largest int64, whose low 32 bits read as
        // -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(truncate_i64(d)));
    }
    if (value->IsBigInt())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.As<v8::BigInt>()->Int64Value()));
    throw_type_error("expected i32");
}

std::optional<std::int32_t> to_opt_i32(v8::Local<v8::Value> value) {
    if (value->IsNullOrUndefined()) return std::nullopt;
    return to_i32(value);
}

std::optional<float> to_opt_f32(v8::Local<v8::Value> value) {
    if (value->IsNullOrUndefined()) return std::nullopt;
    if (value->IsNumber()) return static_cast<float>(value.As<v8::Number>()->Value());
    // A BigInt beyond 64 bits is wrapped to int64 before it is rounded to float.
    if (value->IsBigInt()) return static_cast<float>(value.As<v8::BigInt>()->Int64Value());
    throw_type_error("expected f32");
}

// No JavaScript truthiness: 1 or a non-empty string gives false, as only the primitive true
// counts.
bool to_bool(v8::Local<v8::Value> value) {
    return value->IsTrue();
}

std::string utf8(v8::Isolate* isolate, v8::Local<v8::String> value) {
    // Utf8Length counts a lone surrogate as three bytes, the length of U+FFFD.
    int length = value->Utf8Length(isolate);
    std::string out(static_cast<std::size_t>(length), '\0');
    // The flags must match the length above: replacing lone surrogates writes the three bytes that
    // were counted, and the buffer has no room for a terminator.
    value->WriteUtf8(isolate, out.data(), length, nullptr,
                     v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
    return out;
}

std::string to_text(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    if (!value->IsString()) return {};
    return utf8(isolate, value.As<v8::String>());
}

std::string to_string(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Value> value) {
    if (value->IsString()) return utf8(isolate, value.As<v8::String>());
    v8::Local<v8::String> converted;
    // Conversion may run the script's own toString and throw, as it also does for a symbol. V8
    // then already holds the exception, so ExceptionPending carries no message.
    if (!value->ToString(context).ToLocal(&converted)) throw ExceptionPending();
    return utf8(isolate, converted);
}

v8::Local<v8::Array> to_array(v8::Local<v8::Value> value) {
    if (!value->IsArray()) throw_type_error("expected Array");
    return value.As<v8::Array>();
}

v8::Local<v8::Function> to_function(v8::Local<v8::Value> value) {
    if (!value->IsFunction()) throw_type_error("expected Function");
    return value.As<v8::Function>();
}

v8::Local<v8::Object> to_object(v8::Local<v8::Value> value) {
    if (!value->IsObject()) throw_type_error("expected Object");
    return value.As<v8::Object>();
}

v8::Local<v8::String> make_string(v8::Isolate* isolate, std::string_view text) {
    v8::Local<v8::String> out;
    // The length is passed explicitly, so the view needs no terminator and may contain zero bytes.
    if (!v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size()))
             .ToLocal(&out)) {
        throw ScriptError(ErrorKind::RangeError, "String too long");
    }
    return out;
}

v8::Local<v8::Value> make_u64(v8::Isolate* isolate, std::uint64_t value) {
    // Up to 2^53 - 1 a double holds every integer exactly. 9007199254740992 is the first value
    // returned as a BigInt, so scripts must expect either type.
    if (value <= 9007199254740991ULL) return v8::Number::New(isolate, static_cast<double>(value));
    return v8::BigInt::NewFromUnsigned(isolate, value);
}

v8::Local<v8::BigInt> make_bigint(v8::Isolate* isolate, std::int64_t value) {
    return v8::BigInt::New(isolate, value);
}

v8::Local<v8::BigInt> make_bigint_u64(v8::Isolate* isolate, std::uint64_t value) {
    return v8::BigInt::NewFromUnsigned(isolate, value);
}

// Without a prototype, looking up a key such as "toString" finds nothing inherited.
v8::Local<v8::Object> make_null_proto_object(v8::Isolate* isolate) {
    return v8::Object::New(isolate, v8::Null(isolate), nullptr, nullptr, 0);
}

v8::Local<v8::Value> make_error_value(v8::Isolate* isolate, ErrorKind kind, std::string_view message) {
    v8::Local<v8::String> text = make_string(isolate, message);
    switch (kind) {
        case ErrorKind::TypeError: return v8::Exception::TypeError(text);
        case ErrorKind::RangeError: return v8::Exception::RangeError(text);
        case ErrorKind::Error: break;
    }
    return v8::Exception::Error(text);
}

void throw_script_error(v8::Isolate* isolate, ErrorKind kind, std::string_view message) {
    // Only schedules the exception in V8; control returns to the C++ caller, which should then go
    // back to the script.
    isolate->ThrowException(make_error_value(isolate, kind, message));
}

}  // namespace js_runtime
