// The session's output path: sending commands with their echo, echo and
// warning lines, the commit of server lines, and the flush that writes the
// pending updates to the session log and hands them to the pane as one batch.

#include <utility>

#include "core/src/session/runtime.h"
#include "core/src/tagged_union.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session::runtime {

namespace {

constexpr const char* kTarget = "tavrin_core::session::runtime";

using styled_line::Style;
using styled_line::StyledLine;
using styled_line::VtSpan;

StyledLine output_echo_line(std::string_view text) {
    const VtSpan run{Style{styled_line::Color::Output{}, styled_line::Color::DefaultBackground{}}, 0, text.size()};
    return StyledLine(text, {run});
}

}  // namespace

void Inner::add_own(HeldOutput::Kind kind, std::string_view text) {
    HeldOutput& held = loop_state_->held_output;
    if (held.must_wait(loop_state_->line_join.arriving())) {
        held.hold(kind, text, HeldOutput::Clock::now());
        return;
    }
    show_own(kind, text);
}

void Inner::show_own(HeldOutput::Kind kind, std::string_view text) {
    // A command's echo continues an open prompt's row; other text starts its own.
    if (kind == HeldOutput::Kind::CommandEcho) {
        queue_line(output_echo_line(text));
        return;
    }
    close_open_line();
    for (;;) {
        size_t lf = text.find('\n');
        std::string_view piece = text.substr(0, lf);
        queue_line(kind == HeldOutput::Kind::Echo ? StyledLine::from_echo_str(piece)
                                                  : StyledLine::from_warn_str(piece));
        if (lf == std::string_view::npos) return;
        text.remove_prefix(lf + 1);
    }
}

void Inner::release_held_output() {
    for (const HeldOutput::Text& held : loop_state_->held_output.take()) show_own(held.kind, held.text);
}

void Inner::queue_line(StyledLine line) {
    interrupt_line_join();
    output_.push_line(std::move(line));
}

void Inner::close_open_line() {
    interrupt_line_join();
    output_.close_open_line();
}

void Inner::interrupt_line_join() {
    // A line that has ended, but whose commit waits, leaves the pane here; its
    // commit shows it whole after what comes now.
    const uint64_t open_line = output_.open_line_number();
    std::vector<LineOperation> edits;
    if (auto take_back = loop_state_->line_join.interrupt(edits)) output_.replace_open_line(*take_back, std::nullopt);
    send_open_line_edits(std::move(edits), open_line);
}

void Inner::send_open_line_edits(std::vector<LineOperation> edits, uint64_t line_number) {
    for (LineOperation& edit : edits)
        loop_state_->actions.push_waiting(RuntimeAction::BufferLineOperation{std::move(edit), line_number});
}

void Inner::hand_over_open_line() {
    if (size_t bytes = loop_state_->line_join.open_line_bytes()) loop_state_->log_open_line = log_.take_tail(bytes);
}

FlushOutcome Inner::send(std::string_view text) {
    auto line = std::make_shared<std::string>();
    line->reserve(text.size() + 2);
    line->append(text);
    line->append("\r\n");
    if (!quiet_sends_) add_own(HeldOutput::Kind::CommandEcho, text);
    if (connection_) {
        if (auto written = connection_->write(std::move(line)); !written) {
            TLOG_WARN(kTarget, "Error writing to connection: {}", written.error().message());
            add_own(HeldOutput::Kind::Warn, "Send error: " + written.error().message());
        }
    }
    return flush_buffer_updates();
}

FlushOutcome Inner::echo_str(std::string_view text) {
    echo_str_sync(text);
    return flush_buffer_updates();
}

FlushOutcome Inner::echo_warn_str(std::string_view text) {
    echo_warn_str_sync(text);
    return flush_buffer_updates();
}

void Inner::echo_str_sync(std::string_view text) {
    add_own(HeldOutput::Kind::Echo, text);
}

void Inner::echo_warn_str_sync(std::string_view text) {
    add_own(HeldOutput::Kind::Warn, text);
}

FlushOutcome Inner::flush_buffer_updates() {
    if (output_.empty()) return std::nullopt;
    if (auto warning = log_.write(output_.updates())) {
        // The warning goes to the pane with this batch, and into the new log.
        size_t first_new = output_.updates().size();
        echo_warn_str_sync(*warning);
        log_.write_warning(output_.updates().subspan(first_new));
    }
    return TaggedSessionEvent{session_id_, SessionEvent::UpdateBuffer{output_.take()}};
}

std::optional<StyledLine> Inner::apply_pending_line_operations(const PendingLineOperations& pending, StyledLine line) {
    if (pending->empty()) return line;
    std::vector<LineOperation> operations = pending->take();
    for (const auto& operation : operations) {
        auto next = operation.apply(std::move(line));
        if (!next) return std::nullopt;
        line = std::move(*next);
    }
    return line;
}

void Inner::commit(StyledLine line, bool complete) {
    end_line();
    if (complete) {
        if (auto result = apply_pending_line_operations(pending_line_operations_, std::move(line)))
            output_.push_line(std::move(*result));
        return;
    }
    auto result = apply_pending_line_operations(pending_line_operations_, line);
    loop_state_->line_join.piece_shown(line, result);
    loop_state_->held_output.line_moved();
    if (result) output_.append(std::move(*result));
}

Result<ActionResult> Inner::commit_line(StyledLine line) {
    show_committed_line(std::move(line));
    // What waited for this line's end shows after it.
    loop_state_->held_output.line_moved();
    if (!loop_state_->held_output.empty() && !loop_state_->line_join.arriving()) release_held_output();
    return ActionResult::Continue{};
}

void Inner::show_committed_line(StyledLine line) {
    auto shown = loop_state_->line_join.take_shown(line);
    if (!shown) {
        commit(std::move(line), true);
        return;
    }
    end_line();
    if (!shown->gagged && !shown->taken_back && shown->open_line_edits.empty() && pending_line_operations_->empty()) {
        // The pane shows the pieces as their triggers left them: the rest
        // completes its open line.
        output_.push_line(std::move(shown->rest));
        return;
    }
    // The whole line, as the pieces' triggers and then its line triggers left
    // it, takes the pieces' place, with the edits made to the open line since.
    // A piece's gag holds for the whole line.
    auto result = apply_pending_line_operations(pending_line_operations_, std::move(shown->as_left));
    if (shown->gagged) result.reset();
    for (const LineOperation& edit : shown->open_line_edits) {
        if (!result) break;
        result = edit.apply(std::move(*result));
    }
    const bool shown_whole = result.has_value();
    output_.replace_open_line(shown->bytes, std::move(result));
    if (shown_whole) output_.end_line();
}

asio::awaitable<Result<void>> Inner::send_event(SessionEvent event) {
    TaggedSessionEvent tagged{session_id_, std::move(event)};
    auto sent = co_await event_tx_.send(std::move(tagged));
    if (!sent) co_return make_error(std::string(sent.error().message()));
    co_return Result<void>{};
}

asio::awaitable<Result<void>> Inner::deliver(FlushOutcome outcome) {
    if (!outcome) co_return std::unexpected(std::move(outcome.error()));
    if (!*outcome) co_return Result<void>{};
    TaggedSessionEvent event = std::move(**outcome);
    auto sent = co_await event_tx_.send(std::move(event));
    if (!sent) co_return make_error(std::string(sent.error().message()));
    co_return Result<void>{};
}

}  // namespace tavrin_core::session::runtime
