/*
 * Lets a script create aliases and triggers and switch them on or off. Nothing is changed on the
 * spot: an op converts its arguments and hands a RuntimeAction to the ActionSender in the op
 * state, which must have been put there before. A script function stays behind in the shared
 * function table and only its index travels with the action. Array elements are read after the
 * other arguments have been taken, and one that cannot be read ends the op with no action sent and
 * no exception.
 */
#include "core/src/session/runtime/script_engine/ops/definition_ops.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "core/src/session/runtime/script_engine/ops/extension.h"
#include "platform/js_runtime/src/runtime.h"

namespace tavrin_core::session::runtime::script_engine::ops {
namespace {

using models::aliases::AliasDefinition;
using models::triggers::TriggerDefinition;

// The result of the send is discarded, so the script is not told whether the action was accepted.
void send_to_own_session(js_runtime::OpCall& call, RuntimeAction action) {
    (void)call.state().get<ActionSender>().send(std::move(action));
}

// Appends the function to the function table; its id.
size_t store_function(js_runtime::OpCall& call, v8::Local<v8::Function> function) {
    // This copies the shared handle, not the table, so the push is seen by the other holders. The
    // function is persisted because a local handle is gone once the call is over.
    SharedFunctionTable table = call.state().get<SharedFunctionTable>();
    table->push_back(call.runtime().persist(function));
    // The id is the position just filled: with three functions stored, the next one gets 3. Ids
    // already sent stay right only while entries are neither removed nor reordered.
    return table->size() - 1;
}

using Texts = std::vector<std::string>;

// The three pattern arrays of a trigger op, read in order; empty when one of
// them has an element that cannot be read.
std::optional<std::array<Texts, 3>> read_pattern_arrays(js_runtime::OpCall& call,
                                                        const std::array<v8::Local<v8::Array>, 3>& arrays) {
    // The first array with an unreadable element ends the reading; the arrays after it are not
    // touched, and the lists read so far are dropped.
    std::array<Texts, 3> lists;
    for (size_t i = 0; i < 3; ++i) {
        auto texts = v8_array_to_vec_str(call.isolate(), call.context(), arrays[i]);
        if (!texts) return std::nullopt;
        lists[i] = std::move(*texts);
    }
    return lists;
}

// A simple trigger's definition distinguishes an absent list from a present one, and an empty
// script array is stored as absent. The function trigger does not use this and passes empty lists
// on.
std::optional<Texts> absent_when_empty(Texts texts) {
    if (texts.empty()) return std::nullopt;
    return texts;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> v8_array_to_vec_str(v8::Isolate* isolate,
                                                                         v8::Local<v8::Context> context,
                                                                         v8::Local<v8::Array> array) {
    // The length is read once. If a getter shortens the array meanwhile, the indexes past its end
    // read as undefined and, like holes, become the text "undefined", so the result still has
    // `length` entries.
    uint32_t length = array->Length();
    std::vector<std::string> texts;
    texts.reserve(length);
    for (uint32_t i = 0; i < length; ++i) {
        // There is one TryCatch per element, so an exception from one conversion is gone before
        // the next element is read.
        v8::TryCatch try_catch(isolate);
        v8::Local<v8::Value> element;
        if (!array->Get(context, i).ToLocal(&element))
            return std::unexpected(fmt::format("Unable to get element {} from array", i));
        v8::Local<v8::String> text;
        // A failed conversion still takes its place as an empty text, which keeps the position of
        // each text equal to its index in the array.
        texts.push_back(element->ToString(context).ToLocal(&text) ? js_runtime::utf8(isolate, text) : std::string());
    }
    return texts;
}

void op_tavrin_create_simple_alias(js_runtime::OpCall& call) {
    std::string name = call.text(0);
    v8::Local<v8::Array> patterns = call.array(1);
    std::string script = call.text(2);
    auto texts = v8_array_to_vec_str(call.isolate(), call.context(), patterns);
    // The error text is dropped here: the op ends without adding an alias, and the script gets no
    // sign of it.
    if (!texts) return;
    // Only the first pattern is used: an array of "n" and "north" gives the pattern "n", and an
    // empty array gives the empty pattern. The alias starts enabled and is turned off through
    // op_tavrin_set_alias_enabled.
    AliasDefinition definition{
        .pattern = texts->empty() ? std::string() : std::move(texts->front()),
        .script = std::move(script),
        .package = std::nullopt,
        .enabled = true,
        .language = models::ScriptLang::Plaintext,
    };
    send_to_own_session(call, RuntimeAction::AddAlias{make_shared_string(std::move(name)), std::move(definition)});
}

void op_tavrin_create_simple_trigger(js_runtime::OpCall& call) {
    std::string name = call.text(0);
    // The position in this array decides the meaning later on: 0 becomes the patterns, 1 the raw
    // patterns and 2 the anti-patterns. The function trigger uses the same order.
    std::array<v8::Local<v8::Array>, 3> arrays{call.array(1), call.array(2), call.array(3)};
    std::string script = call.text(4);
    bool prompt = call.boolean(5);
    bool enabled = call.boolean(6);
    auto lists = read_pattern_arrays(call, arrays);
    if (!lists) return;
    TriggerDefinition definition{
        .patterns = absent_when_empty(std::move((*lists)[0])),
        .raw_patterns = absent_when_empty(std::move((*lists)[1])),
        .anti_patterns = absent_when_empty(std::move((*lists)[2])),
        .script = std::move(script),
        .package = std::nullopt,
        .language = models::ScriptLang::Plaintext,
        .enabled = enabled,
        .prompt = prompt,
    };
    send_to_own_session(call, RuntimeAction::AddTrigger{make_shared_string(std::move(name)), std::move(definition)});
}

void op_tavrin_create_javascript_function_trigger(js_runtime::OpCall& call) {
    std::string name = call.text(0);
    std::array<v8::Local<v8::Array>, 3> arrays{call.array(1), call.array(2), call.array(3)};
    v8::Local<v8::Function> function = call.function(4);
    bool prompt = call.boolean(5);
    bool enabled = call.boolean(6);
    // Reading the pattern elements can run script code that creates further triggers. The id is
    // fixed before that, so functions stored meanwhile land behind this one.
    size_t function_id = store_function(call, function);
    auto lists = read_pattern_arrays(call, arrays);
    if (!lists) return;
    send_to_own_session(call, RuntimeAction::AddJavascriptFunctionTrigger{
                                  .name = make_shared_string(std::move(name)),
                                  .patterns = make_shared_string_list(std::move((*lists)[0])),
                                  .raw_patterns = make_shared_string_list(std::move((*lists)[1])),
                                  .anti_patterns = make_shared_string_list(std::move((*lists)[2])),
                                  .function_id = function_id,
                                  .prompt = prompt,
                                  .enabled = enabled,
                              });
}

void op_tavrin_create_javascript_function_alias(js_runtime::OpCall& call) {
    std::string name = call.text(0);
    v8::Local<v8::Array> patterns = call.array(1);
    v8::Local<v8::Function> function = call.function(2);
    size_t function_id = store_function(call, function);
    auto texts = v8_array_to_vec_str(call.isolate(), call.context(), patterns);
    if (!texts) return;
    // All patterns of the array are sent, in contrast to the simple alias, which keeps one.
    send_to_own_session(
        call, RuntimeAction::AddJavascriptFunctionAlias{make_shared_string(std::move(name)),
                                                        make_shared_string_list(std::move(*texts)), function_id});
}

// The alias is addressed by name alone, and whether it exists is not checked here; the same holds
// for the trigger op below.
void op_tavrin_set_alias_enabled(js_runtime::OpCall& call) {
    std::string name = call.text(0);
    bool enabled = call.boolean(1);
    send_to_own_session(call, RuntimeAction::SetAliasEnabled{make_shared_string(std::move(name)), enabled});
}

void op_tavrin_set_trigger_enabled(js_runtime::OpCall& call) {
    std::string name = call.text(0);
    bool enabled = call.boolean(1);
    send_to_own_session(call, RuntimeAction::SetTriggerEnabled{make_shared_string(std::move(name)), enabled});
}

}  // namespace tavrin_core::session::runtime::script_engine::ops
