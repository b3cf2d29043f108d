#pragma once
// The shared TypeScript/JSX transpiler: a bundled copy of sucrase running in its
// own isolate, created on first use and shared by every runtime of the process
// (calls are serialised by a lock). JSX uses the classic transform:
// elements call React.createElement, fragments React.Fragment; ES module syntax
// is kept.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/js_runtime/src/error.h"

namespace js_runtime {

enum class SourceKind { JavaScript, TypeScript, Tsx, Jsx };

// The kind of a module by the path of its URL: .ts, .tsx, .jsx, else JavaScript.
SourceKind source_kind(std::string_view url);

// JavaScript for `source`; `name` appears in error messages.
Result<std::string> transpile(std::string_view source, SourceKind kind, std::string_view name);

// How many times this process has loaded the transpiler (0 or 1).
std::size_t transpiler_load_count();

}  // namespace js_runtime
