#pragma once
// Turns a game server's byte stream (UTF-8 text with VT/ANSI escape sequences)
// into styled lines, and returns them when a read is finished: one `Line` per
// line feed, then at most one `PartialLine` (text left without a line feed). A
// telnet IAC WILL ECHO or WONT ECHO becomes a `ServerEcho` in its place among
// the lines. What the lines become is the caller's (the connection's reader).
//
// An escape string sequence or a telnet subnegotiation that is never ended holds
// back what follows it. Each is given up when it passes its size limit or has
// been open `kHoldTime` (the connection keeps the time: `hold_deadline`,
// `give_up_overdue`); the bytes it held are then decoded as ordinary output.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/src/session/connection/telnet.h"
#include "core/src/session/styled_line.h"
#include "core/src/tagged_union.h"
#include "platform/vt_parser/src/parser.h"

namespace tavrin_core::session::connection::vt_processor {

using styled_line::Style;
using styled_line::StyledLine;
using styled_line::VtSpan;

// One thing a read decoded, in the order the server sent it.
struct Decoded {
    // A line ended by a line feed.
    struct Line {
        StyledLine line;
    };
    // Text left without a line feed at the end of a read (a prompt); last of its read.
    struct PartialLine {
        StyledLine line;
    };
    // The server echoes what the player types from now on, or no longer does.
    struct ServerEcho {
        bool on = false;
    };
    using Value = std::variant<Line, PartialLine, ServerEcho>;
    Value value;

    TAVRIN_TAGGED_UNION(Decoded)
};

class VtProcessor {
public:
    // Size the text and raw buffers start with and are cut back to.
    static constexpr size_t kBufferCapacity = 1024;

    // How long a string sequence or subnegotiation may stay open.
    static constexpr std::chrono::steady_clock::duration kHoldTime = std::chrono::seconds(1);

    VtProcessor();

    // One received byte.
    void process_byte(uint8_t byte);
    // Received bytes, in order: the same as `process_byte` for each, in bulk.
    void process(std::span<const uint8_t> bytes);
    // After all bytes of one read: its lines and the partial line, if any.
    [[nodiscard]] std::vector<Decoded> finish_read();

    // True while a string sequence or subnegotiation is open.
    bool holding() const { return parser_.in_string() || telnet_.in_subnegotiation(); }
    // After a read (or a give-up) at `now`: when the string sequence or
    // subnegotiation open longest is due to be given up; nothing when none is open.
    // One first seen open now is due `kHoldTime` from now.
    std::optional<std::chrono::steady_clock::time_point> hold_deadline(std::chrono::steady_clock::time_point now);
    // Gives up each one that is due by `now`, decodes what it held and returns that
    // as a read's output (`finish_read`); nothing when none was due.
    [[nodiscard]] std::optional<std::vector<Decoded>> give_up_overdue(std::chrono::steady_clock::time_point now);

    // The server closed the connection: what an open string sequence or
    // subnegotiation holds is given up as at its time bound, a character cut
    // short becomes U+FFFD, and all of it is returned as a read's output.
    [[nodiscard]] std::vector<Decoded> finish_at_close();

    // Closes the open run and makes the pending state a line; `text` and `raw`
    // stay for the caller to clear.
    StyledLine consume_into_pending_line();

    const Style& current_style() const { return current_style_; }

    // Parser hooks.
    void print(char32_t c);
    void print_run(std::string_view run) { text_.append(run); }
    void execute(char32_t control);
    void csi_dispatch(std::span<const vt_parser::CsiParam> params, std::string_view intermediates, char final);

private:
    // When what is open now is due; `begun` tells it from one open before.
    struct Hold {
        size_t begun = 0;
        std::chrono::steady_clock::time_point due;
    };

    std::string_view process_until_iac(std::string_view bytes, bool iac_is_data = false);
    void process_segment(std::string_view segment);
    void note_server_echo();
    void advance_control(uint8_t control);
    [[gnu::noinline]] void retake(uint8_t byte);
    [[gnu::noinline]] void retake_after_subnegotiation(uint8_t byte);
    void give_up_string(std::string_view bound);
    void give_up_subnegotiation(std::string_view bound);
    void close_run();
    void finish_line();
    std::vector<Decoded> end_read(bool cut_character_waits);
    void clear_raw();
    void sgr(std::span<const vt_parser::CsiParam> params);

    std::string text_;
    std::string raw_;
    // True while every byte of 0x80 and up in `raw_` is known to belong to a valid
    // UTF-8 character (the parser checked it), so the raw text needs no second check.
    bool raw_checked_ = true;
    std::vector<VtSpan> spans_;
    Style current_style_;
    vt_parser::Parser parser_;
    telnet::TelnetFilter telnet_;
    std::string filtered_;          // reused scratch for reads that carry telnet commands
    std::vector<Decoded> decoded_;  // this read's output, returned at its end
    Hold string_hold_;
    Hold subnegotiation_hold_;
};

}  // namespace tavrin_core::session::connection::vt_processor
