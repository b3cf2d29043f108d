// The session's output path: sending commands with their echo, echo and
// warning lines, the commit of server lines, and the flush that writes the
// pending updates to the session log and hands them to the pane as one batch.

#include <algorithm>
#include <utility>

#include "core/src/session/runtime/inner.h"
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
    if (loop_state_->row.open()) {
        loop_state_->held_output.hold(kind, text);
        return;
    }
    // An answer to a prompt whose commit waits continues its row; nothing goes
    // between what the open line shows (a prompt, a streaming row's pieces)
    // and the row that continues it, so a line trigger's command after a
    // prompt never reads as the prompt's answer.
    auto& awaiting = loop_state_->awaiting_commit;
    auto prompt = std::find_if(awaiting.rbegin(), awaiting.rend(), [](const auto& row) { return row.prompt; });
    LoopState::AwaitingCommit* after = prompt != awaiting.rend() ? &*prompt : nullptr;
    if (!after && loop_state_->screen.open && !awaiting.empty()) after = &awaiting.front();
    if (after) {
        after->after.push_back(HeldOutput::Text{kind, std::string(text)});
        return;
    }
    show_own(kind, text);
}

void Inner::show_own(const std::vector<HeldOutput::Text>& texts) {
    for (const HeldOutput::Text& held : texts) show_own(held.kind, held.text);
}

void Inner::show_own(HeldOutput::Kind kind, std::string_view text) {
    // A command's echo continues an open prompt's row; other text starts its own.
    if (kind == HeldOutput::Kind::CommandEcho) {
        make_kept_edits();
        output_.push_line(output_echo_line(text));
        loop_state_->screen = ScreenLine{};
        return;
    }
    close_open_line();
    for (;;) {
        size_t lf = text.find('\n');
        std::string_view piece = text.substr(0, lf);
        output_.push_line(kind == HeldOutput::Kind::Echo ? StyledLine::from_echo_str(piece)
                                                         : StyledLine::from_warn_str(piece));
        if (lf == std::string_view::npos) return;
        text.remove_prefix(lf + 1);
    }
}

void Inner::close_open_line() {
    ScreenLine& screen = loop_state_->screen;
    make_kept_edits();
    if (screen.open) output_.end_line();
    screen = ScreenLine{};
}

void Inner::make_kept_edits() {
    ScreenLine& screen = loop_state_->screen;
    if (screen.kept_edits.empty() || screen.streamed_bytes > 0) return;
    show_row(std::nullopt, false);
}

void Inner::hand_over_open_line() {
    if (size_t bytes = loop_state_->screen.bytes()) loop_state_->log_open_line = log_.take_tail(bytes);
}

FlushOutcome Inner::send(std::string_view text, bool masked) {
    auto line = std::make_shared<std::string>();
    line->reserve(text.size() + 2);
    line->append(text);
    line->append("\r\n");
    if (!quiet_sends_ && !masked && !loop_state_->server_echoes) add_own(HeldOutput::Kind::CommandEcho, text);
    // Before the first connect there is no socket either: the line is not lost unseen.
    Result<void> written =
        connection_ ? connection_->write(std::move(line)) : make_error(std::string(connection::kNoSocketError));
    if (!written) {
        TLOG_WARN(kTarget, "Error writing to connection: {}", written.error().message());
        add_own(HeldOutput::Kind::Warn, "Send error: " + written.error().message());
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

void Inner::commit_row(StyledLine row, bool ends) {
    end_line();
    ScreenLine& screen = loop_state_->screen;
    const bool whole_line_edits = !screen.kept_edits.empty();
    std::optional<StyledLine> shown = apply_pending_line_operations(pending_line_operations_, std::move(row));
    const bool gagged = !shown;
    show_row(std::move(shown), ends);
    if (ends) {
        screen.last_prompt = ScreenLine::LastPrompt::None;
        return;
    }
    if (gagged) {
        screen.last_prompt = ScreenLine::LastPrompt::Gagged;
        screen.prompt_bytes = 0;
        return;
    }
    screen.last_prompt = ScreenLine::LastPrompt::Shown;
    screen.prompt_bytes = whole_line_edits || screen.committed.empty() ? 0 : screen.committed.back().text().size();
}

void Inner::commit_ended_prompt(const StyledLine& row) {
    end_line();
    std::optional<StyledLine> edited = apply_pending_line_operations(pending_line_operations_, row);
    ScreenLine& screen = loop_state_->screen;
    switch (screen.last_prompt) {
        case ScreenLine::LastPrompt::None:
            // The session's own text (an answer typed or sent at the prompt)
            // ended the prompt's screen row: the line end is a screen row of
            // its own, as the server wrote it.
            show_row(StyledLine(), true);
            return;
        case ScreenLine::LastPrompt::Gagged:
            // Its row ends hidden: only what shows before it on the line ends.
            close_open_line();
            return;
        case ScreenLine::LastPrompt::Shown: break;
    }
    // What the line triggers made of the prompt replaces what it shows.
    if (const size_t bytes = screen.prompt_bytes; bytes > 0 && !(edited && edited->same_line(row))) {
        output_.replace_open_line(bytes, edited);
        screen.committed.pop_back();
        screen.committed_bytes -= bytes;
        if (edited) {
            screen.committed_bytes += edited->text().size();
            screen.committed.push_back(std::move(*edited));
        } else if (screen.committed.empty()) {
            // An open line left empty goes from the pane.
            screen.open = false;
        }
    }
    close_open_line();
}

void Inner::show_row(std::optional<StyledLine> shown, bool ends) {
    ScreenLine& screen = loop_state_->screen;
    if (screen.streamed_bytes == 0 && screen.kept_edits.empty()) {
        // The usual row: the open line shows nothing of it yet.
        if (!shown) return;
        if (ends) {
            output_.push_line(std::move(*shown));
            if (screen.open) screen = ScreenLine{};
            return;
        }
        screen.open = true;
        screen.committed_bytes += shown->text().size();
        screen.committed.push_back(*shown);
        output_.append(std::move(*shown));
        return;
    }
    size_t replaced = std::exchange(screen.streamed_bytes, 0);
    std::optional<StyledLine> streamed = std::exchange(screen.streamed_whole, std::nullopt);
    StyledLine rest = std::exchange(screen.streamed_rest, StyledLine());
    // What the open line holds of this row once shown.
    std::optional<StyledLine> on_line = shown;
    // Edits of an open line that shows nothing have nothing to act on.
    if (!screen.open && !shown) screen.kept_edits.clear();
    if (!screen.kept_edits.empty()) {
        // The edits are made on the whole open line, this row included.
        std::optional<StyledLine> line = screen.committed_line();
        if (shown) line->append(*shown);
        for (const LineOperation& edit : std::exchange(screen.kept_edits, {})) {
            if (!line) break;
            line = edit.apply(std::move(*line));
        }
        replaced += std::exchange(screen.committed_bytes, 0);
        screen.committed.clear();
        screen.prompt_bytes = 0;
        shown = line;
        on_line = std::move(line);
    } else if (replaced > 0 && streamed && shown && shown->same_line(*streamed)) {
        // The pieces show the row as its triggers left it: its rest completes
        // them (a long line is not written twice).
        replaced = 0;
        shown = ends || !rest.text().empty() ? std::optional(std::move(rest)) : std::nullopt;
    }
    if (replaced > 0) {
        output_.replace_open_line(replaced, shown);
    } else if (shown) {
        output_.append(std::move(*shown));
    }
    if (!on_line) {
        // An open line left empty goes from the pane.
        if (replaced > 0 && screen.committed.empty()) screen.open = false;
        return;
    }
    if (ends) {
        output_.end_line();
        screen = ScreenLine{};
        return;
    }
    screen.open = true;
    screen.committed_bytes += on_line->text().size();
    screen.committed.push_back(std::move(*on_line));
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
