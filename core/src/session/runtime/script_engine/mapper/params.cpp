/*
 * Reads the objects that scripts pass for new rooms and for exits into C++ records of optional
 * fields. The public functions build a ParamsReader on the object and ask it for one key after
 * another; each typed read gives nothing for an absent key and throws for a value it cannot take.
 * Creating and changing an exit share one routine, told apart by a flag. For a creation, exit_args
 * then turns the record into a request with defaults filled in.
 */
#include "core/src/session/runtime/script_engine/mapper/params.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

#include "core/src/session/runtime/script_engine/mapper/handles.h"
#include "core/src/session/runtime/script_engine/mapper/id_pair.h"
#include "platform/js_runtime/src/convert.h"

namespace tavrin_core::session::runtime::script_engine::mapper {
namespace {

using js_runtime::throw_type_error;
using tavrin_map::models::ExitDirection;
using tavrin_map::models::ExitStyle;

// A string, or a String object, as its script string.
std::optional<v8::Local<v8::String>> as_string(v8::Local<v8::Value> value) {
    if (value->IsString()) return value.As<v8::String>();
    // Accepts new String("North") as well as "North". Other values are not coerced, so the number
    // 5 is not read as "5".
    if (value->IsStringObject()) return value.As<v8::StringObject>()->ValueOf();
    return std::nullopt;
}

// A number given as a title yields "title: invalid type: number, expected string".
[[noreturn]] void throw_wrong_kind(v8::Isolate* isolate, std::string_view what, const char* expected,
                                   v8::Local<v8::Value> value) {
    throw_type_error(std::string(what) + ": invalid type: " + value_kind(isolate, value) + ", expected " + expected);
}

// The variant whose name the value holds exactly (case-sensitive).
template <typename Enum, std::size_t N>
Enum read_variant(v8::Isolate* isolate, v8::Local<v8::Value> value, const std::array<std::string_view, N>& names,
                  std::string_view what) {
    auto string = as_string(value);
    if (!string) throw_wrong_kind(isolate, what, "enum", value);
    std::string text = js_runtime::utf8(isolate, *string);
    // The position in the list becomes the enum value, so the names must stand in the order of the
    // enumerators, counted from 0.
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text) return static_cast<Enum>(i);
    std::string expected;
    for (std::size_t i = 0; i < N; ++i) expected += (i ? ", `" : "`") + std::string(names[i]) + "`";
    throw_type_error(std::string(what) + ": unknown variant `" + text + "`, expected one of " + expected);
}

// Reads optional fields from one script object. It keeps V8 local handles, so it must not outlive
// the handle scope it was made in.
class ParamsReader {
public:
    ParamsReader(v8::Isolate* isolate, v8::Local<v8::Value> value)
        : isolate_(isolate), context_(isolate->GetCurrentContext()) {
        // Arrays and functions count as objects and pass, while null does not and is reported as
        // "null".
        if (!value->IsObject()) throw_type_error("invalid type: " + value_kind(isolate, value) + ", expected object");
        object_ = value.As<v8::Object>();
    }

    // The key's value; undefined, and (unless `keep_null`) null, give nothing.
    std::optional<v8::Local<v8::Value>> get(const char* key, bool keep_null = false) {
        v8::Local<v8::Value> value;
        // An empty result means a getter or proxy threw, and its exception is left pending for the
        // script.
        if (!object_->Get(context_, js_runtime::make_string(isolate_, key)).ToLocal(&value))
            throw js_runtime::ExceptionPending();
        if (value->IsUndefined() || (!keep_null && value->IsNull())) return std::nullopt;
        return value;
    }

    // An empty string is a value that is there, distinct from an absent key.
    std::optional<std::string> text(const char* key) {
        auto value = get(key);
        if (!value) return std::nullopt;
        auto string = as_string(*value);
        if (!string) wrong_kind(key, "string", *value);
        return js_runtime::utf8(isolate_, *string);
    }

    // A Number truncated toward zero and clamped to the signed 32-bit range
    // (NaN 0); a BigInt's low 32 bits.
    std::optional<int32_t> clamped_i32(const char* key) {
        auto value = get(key);
        if (!value) return std::nullopt;
        if ((*value)->IsNumber()) {
            double d = (*value).As<v8::Number>()->Value();
            // NaN and out-of-range values are handled before the cast, which would be undefined
            // for them. So 3.9 gives 3, -3.9 gives -3, and 1e10 gives 2147483647.
            if (std::isnan(d)) return 0;
            if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
            if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
            return static_cast<int32_t>(d);
        }
        // A BigInt wraps where a Number clamps: 4294967297n gives 1 and 2147483648n gives
        // -2147483648.
        if ((*value)->IsBigInt())
            return static_cast<int32_t>(static_cast<uint32_t>((*value).As<v8::BigInt>()->Uint64Value()));
        wrong_kind(key, "integer", *value);
    }

    // A Number rounded to the nearest float; a BigInt by its value.
    std::optional<float> f32(const char* key) {
        auto value = get(key);
        if (!value) return std::nullopt;
        // There is no range check, so NaN and infinity are passed on as they are.
        if ((*value)->IsNumber()) return static_cast<float>((*value).As<v8::Number>()->Value());
        if ((*value)->IsBigInt()) {
            // Decimal text read back gives the correctly rounded float (infinite beyond its range).
            v8::Local<v8::String> digits;
            // Going through a double would round twice. For 2^60 + 2^36 + 1 the double drops the
            // 1, leaving a tie that rounds to 2^60, while the digits give the nearer 2^60 + 2^37.
            if (!(*value)->ToString(context_).ToLocal(&digits)) throw js_runtime::ExceptionPending();
            return std::strtof(js_runtime::utf8(isolate_, digits).c_str(), nullptr);
        }
        wrong_kind(key, "number", *value);
    }

    // true is true; any other value that is there is false.
    std::optional<bool> boolean(const char* key) {
        auto value = get(key);
        if (!value) return std::nullopt;
        // No wrong kind is reported here: 1 and "true" both give false. That false is a present
        // value, not an absent field.
        return (*value)->IsTrue();
    }

    // With null_is_missing false, null gets through to read_variant, which refuses it as not being
    // a string.
    template <typename Enum, std::size_t N>
    std::optional<Enum> variant(const char* key, const std::array<std::string_view, N>& names,
                                bool null_is_missing = true) {
        auto value = get(key, !null_is_missing);
        if (!value) return std::nullopt;
        return read_variant<Enum>(isolate_, *value, names, key);
    }

    // A value of the wrong shape throws from read_id_pair_bytes, with that function's own text.
    std::optional<tavrin_map::models::AreaId> id(const char* key) {
        auto value = get(key);
        if (!value) return std::nullopt;
        return read_id_pair<tavrin_map::models::AreaId>(isolate_, context_, *value);
    }

private:
    // Being noreturn, it lets the typed readers end on this call without a return value.
    [[noreturn]] void wrong_kind(const char* key, const char* expected, v8::Local<v8::Value> value) const {
        throw_wrong_kind(isolate_, key, expected, value);
    }

    v8::Isolate* isolate_;
    v8::Local<v8::Context> context_;
    v8::Local<v8::Object> object_;
};

// The order of the reads can be seen by scripts: it decides which getter runs first and which of
// several bad keys is reported.
tavrin_map::models::ExitUpdates read_exit_params(v8::Isolate* isolate, v8::Local<v8::Value> value, bool create) {
    ParamsReader reader(isolate, value);
    tavrin_map::models::ExitUpdates params;
    // A creation refuses a null direction; a change treats it as absent.
    params.from_direction =
        reader.variant<ExitDirection>("from_direction", tavrin_map::models::kExitDirectionNames, !create);
    params.to_direction = reader.variant<ExitDirection>("to_direction", tavrin_map::models::kExitDirectionNames);
    params.to_area_id = reader.id("to_area_id");
    params.to_room_number = reader.clamped_i32("to_room_number");
    params.is_hidden = reader.boolean("is_hidden");
    params.is_closed = reader.boolean("is_closed");
    params.is_locked = reader.boolean("is_locked");
    params.weight = reader.f32("weight");
    params.command = reader.text("command");
    params.style = reader.variant<ExitStyle>("style", tavrin_map::models::kExitStyleNames);
    params.color = reader.text("color");
    // Checked last, so a creation given only a weight of "x" reports the weight, not the missing
    // direction. A null direction has already thrown above.
    if (create && !params.from_direction) throw_type_error("missing field `from_direction`");
    return params;
}

}  // namespace

// Takes the value itself, not a key of an object, so undefined and null are errors here.
tavrin_map::models::ExitDirection read_direction(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                                 std::string_view what) {
    return read_variant<ExitDirection>(isolate, value, tavrin_map::models::kExitDirectionNames, what);
}

// No key is required, so an empty object gives a record with every field read here absent. A level
// of 2.7 becomes 2, while an x of 2.7 keeps its fraction.
tavrin_map::models::RoomUpdates read_create_room_params(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    ParamsReader reader(isolate, value);
    tavrin_map::models::RoomUpdates updates;
    updates.title = reader.text("title");
    updates.description = reader.text("description");
    updates.color = reader.text("color");
    updates.level = reader.clamped_i32("level");
    updates.x = reader.f32("x");
    updates.y = reader.f32("y");
    return updates;
}

tavrin_map::models::ExitUpdates read_exit_create_params(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    return read_exit_params(isolate, value, true);
}

// The record may come back without a direction, as the check for a missing one applies only to
// creations.
tavrin_map::models::ExitUpdates read_exit_update_params(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    return read_exit_params(isolate, value, false);
}

tavrin_map::models::ExitArgs exit_args(const tavrin_map::models::ExitUpdates& params) {
    tavrin_map::models::ExitArgs args;
    // Records from read_exit_create_params have a direction, so North is used only for a record
    // that came another way.
    args.from_direction = params.from_direction.value_or(ExitDirection::North);
    args.to_area_id = params.to_area_id;
    args.to_room_number = params.to_room_number;
    args.to_direction = params.to_direction;
    args.is_hidden = params.is_hidden.value_or(false);
    args.is_closed = params.is_closed.value_or(false);
    args.is_locked = params.is_locked.value_or(false);
    // The default depends on presence, not on the value, so an explicit weight of 0 stays 0.
    args.weight = params.weight.value_or(1.0f);
    args.command = params.command;
    return args;
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper
