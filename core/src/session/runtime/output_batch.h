#pragma once
// The session's output gathered for the pane's next batch: server lines, the
// echo of sent commands, echo and warning lines, in order. It counts the lines
// it ends, which is how scripts number the lines of the pane's buffer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/src/session/events.h"
#include "core/src/session/runtime/script_engine/state.h"
#include "core/src/session/styled_line.h"

namespace tavrin_core::session::runtime {

class OutputBatch {
public:
    explicit OutputBatch(script_engine::LineCount line_count) : line_count_(std::move(line_count)) {}

    // Text joined onto the pane's open line, or a new line.
    void append(styled_line::StyledLine line) { updates_.emplace_back(BufferUpdate::Append{std::move(line)}); }
    // Ends the open line: the next text starts a new one.
    void end_line() {
        updates_.emplace_back(BufferUpdate::EnsureNewLine{});
        ++*line_count_;
    }
    // A line ended at once.
    void push_line(styled_line::StyledLine line) {
        append(std::move(line));
        end_line();
    }
    // The open line's last `shown_bytes` give way to `line` (to nothing when
    // absent); see BufferUpdate::ReplaceOpenLine. Counts nothing.
    void replace_open_line(size_t shown_bytes, std::optional<styled_line::StyledLine> line) {
        if (shown_bytes == 0) {
            if (line) append(std::move(*line));
            return;
        }
        updates_.emplace_back(BufferUpdate::ReplaceOpenLine{shown_bytes, std::move(line)});
    }
    // The number the pane gives its open line (the next line when none is open).
    uint64_t open_line_number() const { return *line_count_ + 1; }

    bool empty() const { return updates_.empty(); }
    std::span<const BufferUpdate> updates() const { return updates_; }
    // Hands the batch over; this one starts empty.
    BufferUpdates take();

private:
    std::vector<BufferUpdate> updates_;
    script_engine::LineCount line_count_;
};

}  // namespace tavrin_core::session::runtime
