#pragma once
// Argument converters and result helpers for native ops, and the call object
// an op receives.
//
// A converter that refuses a value throws `ScriptError` (a TypeError with the
// converter's text); one whose script conversion threw (a `toString` that
// throws) throws `ExceptionPending`. The op's caller turns both into the script
// exception, so an op body reads its arguments in order and the first failure
// ends it before it has changed anything.

#include <v8.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace js_runtime {

class OpState;
class Runtime;
struct RuntimeImpl;

enum class ErrorKind { Error, TypeError, RangeError };

// A script error to throw (sync op) or reject with (async op).
struct ScriptError : std::exception {
    ScriptError(ErrorKind kind, std::string message) : kind(kind), message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
    ErrorKind kind;
    std::string message;
};

// A script exception is already pending in the isolate (it is passed on unchanged).
struct ExceptionPending : std::exception {
    const char* what() const noexcept override { return "script exception pending"; }
};

[[noreturn]] inline void throw_type_error(std::string message) {
    throw ScriptError(ErrorKind::TypeError, std::move(message));
}

// --- values in ---

// Number: a non-negative integer below 2^32 as itself, a negative integer of at
// least -2^31 plus 2^32, any other Number truncated toward zero into u64
// (negative and NaN give 0, too large gives the largest) and its low 32 bits;
// BigInt: its low 32 bits. Anything else: TypeError "expected u32".
std::uint32_t to_u32(v8::Local<v8::Value> value);
// Number truncated toward zero and clamped to 0 .. 2^64-1 (NaN gives 0); BigInt
// its low 64 bits. Anything else: TypeError "expected u64".
std::uint64_t to_u64(v8::Local<v8::Value> value);
// Number: an integer in the signed or unsigned 32-bit range gives its low 32
// bits as a signed number, any other truncated toward zero into i64 (clamped,
// NaN gives 0) and its low 32 bits; BigInt: its low 32 bits. Anything else:
// TypeError "expected i32".
std::int32_t to_i32(v8::Local<v8::Value> value);
// As `to_i32`, with undefined and null giving no value.
std::optional<std::int32_t> to_opt_i32(v8::Local<v8::Value> value);
// undefined and null give no value; Number as a 32-bit float; BigInt as its
// signed 64-bit value converted to float. Anything else: TypeError "expected f32".
std::optional<float> to_opt_f32(v8::Local<v8::Value> value);
// True only for the boolean true.
bool to_bool(v8::Local<v8::Value> value);
// A string as UTF-8 (lone surrogates become U+FFFD); any other value gives "".
std::string to_text(v8::Isolate* isolate, v8::Local<v8::Value> value);
// The script's ToString of the value as UTF-8; a throwing conversion throws
// `ExceptionPending`.
std::string to_string(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Value> value);
// A script string as UTF-8, lone surrogates replaced by U+FFFD.
std::string utf8(v8::Isolate* isolate, v8::Local<v8::String> value);
// Type checks: TypeError "expected Array" / "expected Function" / "expected Object".
v8::Local<v8::Array> to_array(v8::Local<v8::Value> value);
v8::Local<v8::Function> to_function(v8::Local<v8::Value> value);
v8::Local<v8::Object> to_object(v8::Local<v8::Value> value);

// --- values out ---

v8::Local<v8::String> make_string(v8::Isolate* isolate, std::string_view utf8);
// A Number when at most 2^53 - 1, else a BigInt.
v8::Local<v8::Value> make_u64(v8::Isolate* isolate, std::uint64_t value);
v8::Local<v8::BigInt> make_bigint(v8::Isolate* isolate, std::int64_t value);
v8::Local<v8::BigInt> make_bigint_u64(v8::Isolate* isolate, std::uint64_t value);
// An object with a null prototype (no inherited properties).
v8::Local<v8::Object> make_null_proto_object(v8::Isolate* isolate);
// A new error object of the kind ("Error", "TypeError", "RangeError").
v8::Local<v8::Value> make_error_value(v8::Isolate* isolate, ErrorKind kind, std::string_view message);
// Schedules a script exception.
void throw_script_error(v8::Isolate* isolate, ErrorKind kind, std::string_view message);

// --- native objects (garbage-collected script objects holding a shared_ptr) ---

namespace detail {
template <typename T>
const void* native_tag() {
    static const char tag = 0;
    return &tag;
}
v8::Local<v8::Object> wrap_native(RuntimeImpl& runtime, std::string_view class_name, const void* tag,
                                  std::shared_ptr<void> value);
const std::shared_ptr<void>* unwrap_native(v8::Local<v8::Value> value, const void* tag);
}  // namespace detail

// A new script object of class `class_name` that holds `value` until the garbage
// collector frees the object, or the runtime is destroyed.
template <typename T>
v8::Local<v8::Object> wrap_native(Runtime& runtime, std::string_view class_name, std::shared_ptr<T> value);

// The value held by a native object of type T, or empty when `value` is not one.
template <typename T>
std::shared_ptr<T> unwrap_native(v8::Local<v8::Value> value) {
    const std::shared_ptr<void>* held = detail::unwrap_native(value, detail::native_tag<T>());
    return held ? std::static_pointer_cast<T>(*held) : nullptr;
}

// What an op receives: its arguments, its runtime and a place for its result.
class OpCall {
public:
    OpCall(RuntimeImpl& runtime, const v8::FunctionCallbackInfo<v8::Value>& info, int first_arg = 0)
        : runtime_(runtime), info_(info), isolate_(info.GetIsolate()), first_(first_arg) {}

    v8::Isolate* isolate() const { return isolate_; }
    v8::Local<v8::Context> context() const { return isolate_->GetCurrentContext(); }
    Runtime& runtime() const;
    OpState& state() const;
    RuntimeImpl& impl() const { return runtime_; }
    const v8::FunctionCallbackInfo<v8::Value>& info() const { return info_; }

    int length() const { return info_.Length() - first_; }
    // Argument i; undefined when missing.
    v8::Local<v8::Value> arg(int i) const { return info_[first_ + i]; }

    std::uint32_t u32(int i) const { return to_u32(arg(i)); }
    std::uint64_t u64(int i) const { return to_u64(arg(i)); }
    std::int32_t i32(int i) const { return to_i32(arg(i)); }
    std::optional<std::int32_t> opt_i32(int i) const { return to_opt_i32(arg(i)); }
    std::optional<float> opt_f32(int i) const { return to_opt_f32(arg(i)); }
    bool boolean(int i) const { return to_bool(arg(i)); }
    std::string text(int i) const { return to_text(isolate_, arg(i)); }
    std::string string(int i) const { return to_string(isolate_, context(), arg(i)); }
    v8::Local<v8::Array> array(int i) const { return to_array(arg(i)); }
    v8::Local<v8::Function> function(int i) const { return to_function(arg(i)); }
    v8::Local<v8::Object> object(int i) const { return to_object(arg(i)); }
    // The native value of type T held by argument i; else TypeError `type_error`.
    template <typename T>
    std::shared_ptr<T> native(int i, std::string_view type_error) const {
        std::shared_ptr<T> value = unwrap_native<T>(arg(i));
        if (!value) throw_type_error(std::string(type_error));
        return value;
    }

    void set_return(v8::Local<v8::Value> value) { info_.GetReturnValue().Set(value); }
    void set_return(bool value) { info_.GetReturnValue().Set(value); }
    void set_return(double value) { info_.GetReturnValue().Set(value); }
    void set_return(std::int32_t value) { info_.GetReturnValue().Set(value); }
    void set_return(std::uint32_t value) { info_.GetReturnValue().Set(value); }
    void set_return(std::string_view value) { info_.GetReturnValue().Set(make_string(isolate_, value)); }
    void set_return_undefined() { info_.GetReturnValue().SetUndefined(); }

    // Wraps a native value for this runtime (see `wrap_native`).
    template <typename T>
    v8::Local<v8::Object> wrap(std::string_view class_name, std::shared_ptr<T> value) const {
        return detail::wrap_native(runtime_, class_name, detail::native_tag<T>(), std::move(value));
    }

private:
    RuntimeImpl& runtime_;
    const v8::FunctionCallbackInfo<v8::Value>& info_;
    v8::Isolate* isolate_;
    int first_;
};

}  // namespace js_runtime
