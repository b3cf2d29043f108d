/*
 * Script edits become `LineOperation` values here and leave by one of two routes. Edits of the
 * line in progress pass the `LineEditing` gate first and then join the pending list shared with
 * the session; edits by line number skip the gate and travel as an action to the script's own
 * session. Arguments are read before anything is handed over, so an op that stops early leaves
 * nothing behind.
 */
#include "core/src/session/runtime/script_engine/ops/line_ops.h"

#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/src/session/runtime/script_engine/ops/color.h"
#include "core/src/session/runtime/script_engine/ops/extension.h"
#include "core/src/session/runtime/script_engine/ops/session_ops.h"

namespace tavrin_core::session::runtime::script_engine::ops {
namespace {

using line_operation::LineOperation;
using styled_line::Style;

// The style of a colour op from its two colour arguments (undefined and null
// give white and the default background); empty when either does not parse.
std::optional<Style> read_style(js_runtime::OpCall& call, int fg_index, int bg_index) {
    Style style;  // Ansi { White, bold: false } on DefaultBackground
    // Each slot points into `style`, so a colour left out keeps its default while the other is
    // still set: (undefined, a valid colour) gives white on that background.
    for (auto [index, slot] : {std::pair{fg_index, &style.fg}, std::pair{bg_index, &style.bg}}) {
        v8::Local<v8::Value> value = call.arg(index);
        if (value->IsNullOrUndefined()) continue;
        auto color = color::parse_color_from_js(call.isolate(), call.context(), value);
        // One bad colour discards the other as well; no half-read style reaches an operation.
        if (!color) return std::nullopt;
        *slot = *color;
    }
    return style;
}

// `method` is the name the script called, not the op's: `op_tavrin_replace` passes "replaceAt", so
// the script reads "line.replaceAt() can only be used while a trigger handles a line".
[[noreturn]] void refuse_line_edit(std::string_view method) {
    throw js_runtime::ScriptError(js_runtime::ErrorKind::Error,
                                  fmt::format("line.{}() can only be used while a trigger handles a line", method));
}

// Before anything else, so that a refused call converts no argument either.
void require_line_editing(js_runtime::OpCall& call, std::string_view method) {
    if (!call.state().get<LineEditing>().open) refuse_line_edit(method);
}

// Order counts, because an edit's offsets refer to the text left by those queued before it: once
// the first two bytes of "abcdef" are removed, "e" is at offset 2, not 4.
void queue(js_runtime::OpCall& call, LineOperation operation) {
    call.state().get<PendingLineOperations>()->push(std::move(operation));
}

// Goes through the registry even for the script's own session, so the edit is dropped without an
// error when the registry no longer has that id.
void send_to_own_session(js_runtime::OpCall& call, size_t line_number, LineOperation operation) {
    send_to_session(call.state().get<SessionId>(),
                    RuntimeAction::BufferLineOperation{std::move(operation), line_number});
}

}  // namespace

void op_tavrin_insert(js_runtime::OpCall& call) {
    require_line_editing(call, "insert");
    std::string text = call.text(0);
    size_t begin = call.u32(1), end = call.u32(2);
    auto style = read_style(call, 3, 4);
    // An unreadable colour ends the op quietly, with no error raised here, unlike a closed gate,
    // which throws.
    if (!style) return;
    queue(call, LineOperation::Insert{make_shared_string(std::move(text)), begin, end, *style});
}

void op_tavrin_replace(js_runtime::OpCall& call) {
    require_line_editing(call, "replaceAt");
    std::string text = call.text(0);
    size_t begin = call.u32(1), end = call.u32(2);
    queue(call, LineOperation::Replace{make_shared_string(std::move(text)), begin, end});
}

void op_tavrin_highlight(js_runtime::OpCall& call) {
    require_line_editing(call, "highlightAt");
    size_t begin = call.u32(0), end = call.u32(1);
    // Leaving out both colours is not a no-op: the range is still queued for highlighting, in
    // white on the default background.
    auto style = read_style(call, 2, 3);
    if (!style) return;
    queue(call, LineOperation::Highlight{begin, end, *style});
}

void op_tavrin_remove(js_runtime::OpCall& call) {
    require_line_editing(call, "removeAt");
    size_t begin = call.u32(0), end = call.u32(1);
    queue(call, LineOperation::Remove{begin, end});
}

// Joins the same list as the other edits and neither clears nor replaces those already there.
void op_tavrin_gag(js_runtime::OpCall& call) {
    require_line_editing(call, "gag");
    queue(call, LineOperation::Gag{});
}

void op_tavrin_check_line_edit(js_runtime::OpCall& call) {
    // The name is converted only when it is needed for the refusal. Passing this check queues
    // nothing and reserves nothing; the edit that follows checks the gate again.
    if (!call.state().get<LineEditing>().open) refuse_line_edit(call.text(0));
}

// The line number comes first, so each argument sits one place later than in `op_tavrin_insert`:
// text at 1, offsets at 2 and 3, colours at 4 and 5.
void op_tavrin_line_insert(js_runtime::OpCall& call) {
    size_t line_number = call.u32(0);
    std::string text = call.text(1);
    size_t begin = call.u32(2), end = call.u32(3);
    auto style = read_style(call, 4, 5);
    if (!style) return;
    send_to_own_session(call, line_number,
                        LineOperation::Insert{make_shared_string(std::move(text)), begin, end, *style});
}

void op_tavrin_line_replace(js_runtime::OpCall& call) {
    size_t line_number = call.u32(0);
    std::string text = call.text(1);
    size_t begin = call.u32(2), end = call.u32(3);
    send_to_own_session(call, line_number, LineOperation::Replace{make_shared_string(std::move(text)), begin, end});
}

void op_tavrin_line_highlight(js_runtime::OpCall& call) {
    size_t line_number = call.u32(0);
    size_t begin = call.u32(1), end = call.u32(2);
    auto style = read_style(call, 3, 4);
    if (!style) return;
    send_to_own_session(call, line_number, LineOperation::Highlight{begin, end, *style});
}

// No gate here: a script may call this outside a trigger's run, since the target is named by
// number and not by what is being processed.
void op_tavrin_line_remove(js_runtime::OpCall& call) {
    size_t line_number = call.u32(0);
    size_t begin = call.u32(1), end = call.u32(2);
    send_to_own_session(call, line_number, LineOperation::Remove{begin, end});
}

}  // namespace tavrin_core::session::runtime::script_engine::ops
