// The session's output path: sending commands with their echo, echo and
// warning lines, the commit of server lines, and the flush that writes the
// pending updates to the session log and hands them to the pane as one batch.

#include <utility>

#include "core/src/home.h"
#include "core/src/session/runtime.h"
#include "core/src/tagged_union.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session::runtime {

namespace {

constexpr const char* kTarget = "tavrin_core::session::runtime";

using connection::OutgoingSender;
using styled_line::Style;
using styled_line::StyledLine;
using styled_line::VtSpan;

SharedStyledLine output_echo_line(std::string_view text) {
    StyledLine line;
    line.text = std::string(text);
    line.spans.push_back(VtSpan{Style{styled_line::Color::Output{}, styled_line::Color::DefaultBackground{}}, 0,
                                text.size()});
    return std::make_shared<const StyledLine>(std::move(line));
}

// Queues one outgoing line on the connection's current task.
Result<void> write_to_connection(connection::Connection& connection, SharedString line) {
    auto& slot = *connection.outgoing_slot();
    std::shared_lock lock(slot.lock);
    if (!slot.sender) return make_error("Socket no longer exists");
    auto sender = slot.sender->lock();
    if (!sender) return make_error("Socket tx is not upgradeable");
    if (!sender->send(std::move(line))) return make_error("Socket no longer exists");
    return {};
}

}  // namespace

void Inner::queue_line(SharedStyledLine line) {
    loop_state_->line_join.interrupt();
    buffer_updates.emplace_back(BufferUpdate::Append{std::move(line)});
    buffer_updates.emplace_back(BufferUpdate::EnsureNewLine{});
    ++*line_count;
}

void Inner::close_open_line() {
    loop_state_->line_join.interrupt();
    if (!buffer_updates.empty() && holds<BufferUpdate::Append>(buffer_updates.back())) {
        buffer_updates.emplace_back(BufferUpdate::EnsureNewLine{});
        ++*line_count;
    }
}

void Inner::queue_lines(std::string_view text, Form form) {
    for (;;) {
        size_t lf = text.find('\n');
        std::string_view piece = text.substr(0, lf);
        queue_line(std::make_shared<const StyledLine>(form == Form::Echo ? StyledLine::from_echo_str(piece)
                                                                         : StyledLine::from_warn_str(piece)));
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
    if (connection) {
        if (auto written = write_to_connection(*connection, std::move(line)); !written) {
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
    if (buffer_updates.empty()) return std::nullopt;
    if (log_file) {
        if (auto written = log_file->write(buffer_updates); !written) replace_failed_log(written.error());
    }
    auto batch = std::make_shared<std::vector<BufferUpdate>>();
    batch->reserve(buffer_updates.size());
    std::move(buffer_updates.begin(), buffer_updates.end(), std::back_inserter(*batch));
    buffer_updates.clear();
    return TaggedSessionEvent{session_id, SessionEvent::UpdateBuffer{std::move(batch)}};
}

std::optional<SharedStyledLine> Inner::apply_pending_line_operations(const PendingLineOperations& pending,
                                                                     SharedStyledLine line) {
    if (pending->empty()) return line;
    std::vector<LineOperation> operations = std::move(*pending);
    pending->clear();
    for (const auto& operation : operations) {
        auto next = operation.apply(std::move(line));
        if (!next) return std::nullopt;
        line = std::move(*next);
    }
    return line;
}

void Inner::commit(const SharedStyledLine& line, bool complete) {
    script_engine->set_current_line(std::nullopt);
    auto result = apply_pending_line_operations(pending_line_operations, line);
    if (!complete) {
        // The next piece or the line end joins this one for the triggers.
        if (result) loop_state_->line_join.shown_piece(*line, *line_count + 1);
        else loop_state_->line_join.interrupt();
    }
    if (!result) return;
    buffer_updates.emplace_back(BufferUpdate::Append{std::move(*result)});
    if (complete) {
        buffer_updates.emplace_back(BufferUpdate::EnsureNewLine{});
        ++*line_count;
    }
}

Inner::Handling Inner::commit_rest(LineJoin::Unshown unshown) {
    script_engine->set_current_line(std::nullopt);
    buffer_updates.emplace_back(BufferUpdate::Append{std::move(unshown.rest)});
    buffer_updates.emplace_back(BufferUpdate::EnsureNewLine{});
    ++*line_count;
    if (pending_line_operations->empty()) return Result<ActionResult>{ActionResult::Continue{}};
    std::vector<LineOperation> operations = std::move(*pending_line_operations);
    pending_line_operations->clear();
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
    TaggedSessionEvent tagged{session_id, std::move(event)};
    auto sent = co_await event_tx.send(std::move(tagged));
    if (!sent) co_return make_error(std::string(sent.error().message()));
    co_return Result<void>{};
}

asio::awaitable<Result<void>> Inner::deliver(FlushOutcome outcome) {
    if (!outcome) co_return std::unexpected(std::move(outcome.error()));
    if (!*outcome) co_return Result<void>{};
    TaggedSessionEvent event = std::move(**outcome);
    auto sent = co_await event_tx.send(std::move(event));
    if (!sent) co_return make_error(std::string(sent.error().message()));
    co_return Result<void>{};
}

namespace {

Result<std::filesystem::path> log_folder(std::string_view server_name) {
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    return *home / std::string(server_name) / "logs";
}

Result<SessionLog> open_log(std::string_view server_name, std::string_view profile_name) {
    auto folder = log_folder(server_name);
    if (!folder) return std::unexpected(std::move(folder.error()));
    return SessionLog::create(*folder, profile_name);
}

}  // namespace

Result<void> Inner::start_logging() {
    auto log = open_log(server_name, profile_name);
    if (!log) return std::unexpected(std::move(log.error()));
    log_file = std::move(*log);
    return {};
}

void Inner::replace_failed_log(const Error& error) {
    std::string failed = path_plain(log_file->path());
    log_file.reset();
    TLOG_WARN(kTarget, "Failed to write session log {}: {}", failed, error.message());
    std::string text = "Failed to write the session log: " + error.message();
    auto reopened = open_log(server_name, profile_name);
    if (reopened && reopened->write(buffer_updates)) {
        text += "; going on in " + path_plain(reopened->path().filename());
        log_file = std::move(*reopened);
    } else {
        text += "; the session goes on without a log";
    }
    // The warning goes to the pane with this batch, and into the new log.
    size_t first_new = buffer_updates.size();
    echo_warn_str_sync(text);
    if (log_file &&
        !log_file->write(std::span(buffer_updates).subspan(first_new))) {
        TLOG_WARN(kTarget, "Failed to write session log {}; going on without a log", path_plain(log_file->path()));
        log_file.reset();
    }
}

}  // namespace tavrin_core::session::runtime
