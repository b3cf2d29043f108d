#pragma once
// The alias and trigger ops of `tavrin_ops`: each builds a definition and sends
// it to the own session, whose trigger manager adds it or replaces the one of
// that name. The function-taking ops store the function in the function table
// and send its index.

#include <v8.h>

#include <expected>
#include <string>
#include <vector>

#include "platform/js_runtime/src/convert.h"

namespace tavrin_core::session::runtime::script_engine::ops {

void op_tavrin_create_simple_alias(js_runtime::OpCall& call);
void op_tavrin_create_simple_trigger(js_runtime::OpCall& call);
void op_tavrin_create_javascript_function_trigger(js_runtime::OpCall& call);
void op_tavrin_create_javascript_function_alias(js_runtime::OpCall& call);
void op_tavrin_set_alias_enabled(js_runtime::OpCall& call);
void op_tavrin_set_trigger_enabled(js_runtime::OpCall& call);

// The elements of a script array as texts (the script's ToString of each; one
// whose ToString throws gives the empty text). An element whose read throws
// ends it with "Unable to get element {i} from array". Script exceptions are
// caught here and never reach the calling script.
std::expected<std::vector<std::string>, std::string> v8_array_to_vec_str(v8::Isolate* isolate,
                                                                         v8::Local<v8::Context> context,
                                                                         v8::Local<v8::Array> array);

}  // namespace tavrin_core::session::runtime::script_engine::ops
