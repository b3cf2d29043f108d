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

void Inner::queue_line(StyledLine line) {
    loop_state_->line_join.interrupt();
    output_.push_line(std::move(line));
}

void Inner::close_open_line() {
    loop_state_->line_join.interrupt();
    output_.close_open_line();
}

void Inner::queue_lines(std::string_view text, Form form) {
    for (;;) {
        size_t lf = text.find('\n');
        std::string_view piece = text.substr(0, lf);
        queue_line(form == Form::Echo ? StyledLine::from_echo_str(piece) : StyledLine::from_warn_str(piece));
        if (lf == std::string_view::npos) return;
        text.remove_prefix(lf + 1);
    }
}

FlushOutcome Inner::send(std::string_view text) {
    auto line = std::make_shared<std::string>();
    line->reserve(text.size() + 2);
    line->append(text);
    line->append("\r\n");
    if (!quiet_sends_) queue_line(output_echo_line(text));
    if (connection_) {
        if (auto written = connection_->write(std::move(line)); !written) {
            TLOG_WARN(kTarget, "Error writing to connection: {}", written.error().message());
            queue_lines("Send error: " + written.error().message(), Form::Warn);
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
    close_open_line();
    queue_lines(text, Form::Echo);
}

void Inner::echo_warn_str_sync(std::string_view text) {
    close_open_line();
    queue_lines(text, Form::Warn);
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
    // The next piece or the line end joins this one, as received, for the triggers.
    std::optional<StyledLine> piece;
    if (!complete) piece = line;
    auto result = apply_pending_line_operations(pending_line_operations_, std::move(line));
    if (piece) {
        if (result)
            loop_state_->line_join.shown_piece(*piece, output_.open_line_number());
        else
            loop_state_->line_join.interrupt();
    }
    if (!result) return;
    output_.append(std::move(*result));
    if (complete) output_.end_line();
}

Inner::Handling Inner::commit_line(StyledLine line) {
    if (auto unshown = loop_state_->line_join.take_unshown(line)) return commit_rest(std::move(*unshown));
    commit(std::move(line), true);
    return Result<ActionResult>{ActionResult::Continue{}};
}

Inner::Handling Inner::commit_rest(LineJoin::Unshown unshown) {
    end_line();
    output_.push_line(std::move(unshown.rest));
    if (pending_line_operations_->empty()) return Result<ActionResult>{ActionResult::Continue{}};
    std::vector<LineOperation> operations = pending_line_operations_->take();
    return edit_shown_line(std::move(operations), unshown.line_number);
}

asio::awaitable<Result<ActionResult>> Inner::edit_shown_line(std::vector<LineOperation> operations,
                                                             uint64_t line_number) {
    // The pane gets the line's rest first, then edits the whole line.
    FlushOutcome flushing = flush_buffer_updates();
    if (auto sent = co_await deliver(std::move(flushing)); !sent) co_return std::unexpected(sent.error());
    for (auto& operation : operations) {
        SessionEvent event = SessionEvent::PerformLineOperation{line_number, std::move(operation)};
        if (auto sent = co_await send_event(std::move(event)); !sent) co_return std::unexpected(sent.error());
    }
    co_return ActionResult::Continue{};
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
