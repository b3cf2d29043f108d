#include "core/src/session/connection/vt_processor.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/src/error.h"
#include "core/src/session/connection/vt_processor/sgr.h"
#include "platform/logging/src/logging.h"
#include "platform/text/src/text.h"

namespace tavrin_core::session::connection::vt_processor {

using styled_line::AnsiColor;
using styled_line::Color;
using vt_parser::CsiParam;

namespace {

// Replaces the buffer by an empty one of the starting capacity if it has grown
// beyond it.
void cut_back(std::string& buffer) {
    buffer.clear();
    if (buffer.capacity() > VtProcessor::kBufferCapacity) {
        std::string fresh;
        fresh.reserve(VtProcessor::kBufferCapacity);
        buffer.swap(fresh);
    }
}

// Index of the first IAC, LF or CR at or after `from`, or the size.
size_t find_cut(std::string_view bytes, size_t from) {
    const char* at = bytes.data() + from;
    const char* const end = bytes.data() + bytes.size();
#if defined(__SSE2__)
    const __m128i iac = _mm_set1_epi8(static_cast<char>(telnet::IAC)), lf = _mm_set1_epi8('\n'),
                  cr = _mm_set1_epi8('\r');
    while (end - at >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i hit =
            _mm_or_si128(_mm_cmpeq_epi8(v, iac), _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (const int mask = _mm_movemask_epi8(hit); mask != 0)
            return static_cast<size_t>(at - bytes.data()) +
                   static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        at += 16;
    }
#endif
    while (at != end && *at != static_cast<char>(telnet::IAC) && *at != '\n' && *at != '\r') ++at;
    return static_cast<size_t>(at - bytes.data());
}

// How warnings name the bounds of a string sequence.
std::string string_limit_text() {
    return fmt::format("{} bytes", vt_parser::Parser::kMaxStringBytes);
}
std::string hold_time_text() {
    return fmt::format("{} s", std::chrono::duration_cast<std::chrono::seconds>(VtProcessor::kHoldTime).count());
}

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

VtProcessor::VtProcessor() {
    text_.reserve(kBufferCapacity);
    raw_.reserve(kBufferCapacity);
}

void VtProcessor::process_byte(uint8_t byte) {
    auto data = telnet_.feed(byte);
    if (!data) {
        if (telnet_.full()) [[unlikely]]
            retake_after_subnegotiation(byte);
        else
            note_server_echo();
        return;
    }
    if (!is_line_end(static_cast<char>(*data))) raw_.push_back(static_cast<char>(*data));
    if (*data >= 0x80) raw_checked_ = false;
    if (!parser_.advance(*this, *data)) [[unlikely]]
        retake(*data);
}

// A full subnegotiation refused `byte`: it comes after what the subnegotiation held.
void VtProcessor::retake_after_subnegotiation(uint8_t byte) {
    give_up_subnegotiation(telnet::TelnetFilter::limit_text());
    process_byte(byte);
}

// A full string sequence refused `byte`, which is in the raw text already: it
// leaves it until what the string held is decoded, then goes to the parser again.
void VtProcessor::retake(uint8_t byte) {
    const bool in_raw = !is_line_end(static_cast<char>(byte));
    if (in_raw) raw_.pop_back();
    give_up_string(string_limit_text());
    (void)parser_.advance(*this, byte);
    if (in_raw) raw_.push_back(static_cast<char>(byte));
}

void VtProcessor::process(std::span<const uint8_t> bytes) {
    std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!rest.empty()) {
        if (telnet_.idle()) {
            rest = process_until_iac(rest);
            if (rest.empty()) return;
        }
        filtered_.clear();
        const size_t taken =
            telnet_.filter(std::span(reinterpret_cast<const uint8_t*>(rest.data()), rest.size()), filtered_);
        process_until_iac(filtered_, /*iac_is_data=*/true);
        note_server_echo();
        rest.remove_prefix(taken);
    }
}

// After the lines that came before it, before the text that follows it (the
// prompt it usually comes with included), so that what the session sends in
// answer to that text knows it.
void VtProcessor::note_server_echo() {
    if (auto echoes = telnet_.take_server_echo()) decoded_.emplace_back(Decoded::ServerEcho{*echoes});
}

// One scan over the bytes for the three the processor cuts at: IAC, LF and CR.
// Each segment between them goes to the raw text in bulk and then to the parser,
// so the raw text is whole before the parser reaches the line feed that ends it.
// Stops at an IAC unless the bytes were filtered already (then 0xFF is data) and
// returns what is left from there.
std::string_view VtProcessor::process_until_iac(std::string_view bytes, bool iac_is_data) {
    size_t segment_start = 0;
    size_t at = 0;
    while ((at = find_cut(bytes, at)) < bytes.size()) {
        const char c = bytes[at];
        if (c == static_cast<char>(telnet::IAC) && iac_is_data) {
            ++at;  // part of the segment
            continue;
        }
        process_segment(bytes.substr(segment_start, at - segment_start));
        if (c == static_cast<char>(telnet::IAC)) return bytes.substr(at);
        // CR and LF: control bytes, never raw text; the pair that ends most lines
        // goes in one step.
        do advance_control(static_cast<uint8_t>(bytes[at++]));
        while (at < bytes.size() && is_line_end(bytes[at]));
        segment_start = at;
    }
    process_segment(bytes.substr(segment_start));
    return {};
}

void VtProcessor::process_segment(std::string_view segment) {
    while (!segment.empty()) {
        raw_.append(segment);
        const auto advanced =
            parser_.advance_all(*this, std::span(reinterpret_cast<const uint8_t*>(segment.data()), segment.size()));
        if (!advanced.high_bytes_valid) raw_checked_ = false;
        if (advanced.taken == segment.size()) return;
        // A full string sequence refused a byte: the bytes from there on are not
        // taken yet, and come after what it held.
        raw_.resize(raw_.size() - (segment.size() - advanced.taken));
        give_up_string(string_limit_text());
        segment.remove_prefix(advanced.taken);
    }
}

void VtProcessor::advance_control(uint8_t control) {
    if (!parser_.advance(*this, control)) [[unlikely]]
        retake(control);
}

// The bytes the string held are decoded as if no ESC had come before them. Those
// other than CR and LF are the end of the raw text already, except any that a
// partial line took along: those are not added again.
void VtProcessor::give_up_string(std::string_view bound) {
    const vt_parser::Parser::GivenUp given_up = parser_.give_up_string();
    TLOG_WARN("tavrin_core::session::connection",
              "Escape sequence ({}) not ended within {}: abandoned, its bytes and what follows are text", given_up.kind,
              bound);
    const std::string_view held = given_up.bytes;
    const size_t held_raw = held.size() - static_cast<size_t>(std::ranges::count_if(held, is_line_end));
    const size_t in_raw = std::min(held_raw, raw_.size());
    raw_.resize(raw_.size() - in_raw);
    size_t sent = held_raw - in_raw;
    size_t split = 0;
    for (; sent > 0; ++split)
        if (!is_line_end(held[split])) --sent;
    // Without ESC among them they start no sequence, so nothing is refused.
    (void)parser_.advance_all(*this, std::span(reinterpret_cast<const uint8_t*>(held.data()), split));
    process_until_iac(held.substr(split), /*iac_is_data=*/true);
}

// The bytes the subnegotiation held come again as they were received.
void VtProcessor::give_up_subnegotiation(std::string_view bound) {
    const std::string held = telnet_.give_up(bound);
    process(std::span(reinterpret_cast<const uint8_t*>(held.data()), held.size()));
}

std::optional<std::chrono::steady_clock::time_point> VtProcessor::hold_deadline(
    std::chrono::steady_clock::time_point now) {
    std::optional<std::chrono::steady_clock::time_point> due;
    auto track = [&](bool open, size_t begun, Hold& hold) {
        if (!open) return;
        if (hold.begun != begun) hold = {begun, now + kHoldTime};
        if (!due || hold.due < *due) due = hold.due;
    };
    track(parser_.in_string(), parser_.strings_begun(), string_hold_);
    track(telnet_.in_subnegotiation(), telnet_.subnegotiations_begun(), subnegotiation_hold_);
    return due;
}

std::optional<std::vector<Decoded>> VtProcessor::give_up_overdue(std::chrono::steady_clock::time_point now) {
    auto overdue = [&](bool open, size_t begun, const Hold& hold) {
        return open && begun == hold.begun && hold.due <= now;
    };
    bool gave_up = false;
    // The string first: while a subnegotiation is open no data reaches the
    // parser, so a string open with it began before it.
    if (overdue(parser_.in_string(), parser_.strings_begun(), string_hold_)) {
        give_up_string(hold_time_text());
        gave_up = true;
    }
    if (overdue(telnet_.in_subnegotiation(), telnet_.subnegotiations_begun(), subnegotiation_hold_)) {
        const size_t strings_before = parser_.strings_begun();
        give_up_subnegotiation(hold_time_text());
        // A string that what it held opens came no later than it: it is as overdue.
        if (parser_.in_string() && parser_.strings_begun() != strings_before) give_up_string(hold_time_text());
        gave_up = true;
    }
    if (!gave_up) return std::nullopt;
    return finish_read();
}

void VtProcessor::print(char32_t c) {
    if (c < 0x80) {
        text_.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        text_.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        text_.push_back(static_cast<char>(0xE0 | (c >> 12)));
        text_.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        text_.push_back(static_cast<char>(0xF0 | (c >> 18)));
        text_.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        text_.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void VtProcessor::execute(char32_t control) {
    // Only a line feed does anything; CR, TAB, BEL, BS and the rest leave no text.
    if (control == '\n') finish_line();
}

void VtProcessor::csi_dispatch(std::span<const CsiParam> params, std::string_view, char final) {
    if (final == 'm') sgr(params);
}

void VtProcessor::close_run() {
    const size_t begin = spans_.empty() ? 0 : spans_.back().end_pos;
    spans_.push_back(VtSpan{current_style_, begin, text_.size()});
}

// The line in its one block, every part sized exactly.
StyledLine VtProcessor::consume_into_pending_line() {
    close_run();
    StyledLine line = raw_checked_ ? StyledLine(text_, spans_, raw_) : StyledLine(text_, spans_, utf8_lossy(raw_));
    spans_.clear();  // our buffer is kept
    return line;
}

void VtProcessor::clear_raw() {
    raw_.clear();
    raw_checked_ = true;
}

void VtProcessor::finish_line() {
    decoded_.emplace_back(Decoded::Line{consume_into_pending_line()});
    text_.clear();
    clear_raw();
}

std::vector<Decoded> VtProcessor::finish_read() {
    return end_read(/*cut_character_waits=*/true);
}

std::vector<Decoded> VtProcessor::finish_at_close() {
    // In the order the time bound gives them up (`give_up_overdue`).
    constexpr std::string_view kBound = "the connection";
    if (parser_.in_string()) give_up_string(kBound);
    if (telnet_.in_subnegotiation()) {
        give_up_subnegotiation(kBound);
        if (parser_.in_string()) give_up_string(kBound);
    }
    parser_.end_cut_character(*this);
    raw_checked_ = false;  // a cut character's raw bytes become U+FFFD as well
    return end_read(/*cut_character_waits=*/false);
}

std::vector<Decoded> VtProcessor::end_read(bool cut_character_waits) {
    // A character cut by the end of the read is finished by the next read (the
    // parser keeps its first bytes too): its raw bytes wait for the rest rather
    // than become U+FFFD on both sides of the cut.
    const size_t cut = cut_character_waits ? platform::text::incomplete_utf8_tail(raw_) : 0;
    std::string cut_character = raw_.substr(raw_.size() - cut);
    raw_.resize(raw_.size() - cut);

    StyledLine line = consume_into_pending_line();
    if (!line.text().empty()) {
        decoded_.emplace_back(Decoded::PartialLine{std::move(line)});
        cut_back(text_);
        cut_back(raw_);
        raw_checked_ = true;
    } else if (raw_.size() > kBufferCapacity && !parser_.in_string()) {
        // Escape sequences without text or line end (a server that only moves the
        // cursor or sets colours) would otherwise pile up here without bound. The
        // bytes of an open string stay (they are bounded): they may become text.
        cut_back(raw_);
        raw_checked_ = true;
    }
    if (cut > 0) {
        raw_ += cut_character;
        raw_checked_ = false;
    }
    return std::exchange(decoded_, {});
}

// Select graphic rendition: one unsupported code, a 38 sub-sequence cut short or
// a ':' where ';' belongs leaves the style as it was. Punctuation between codes is
// skipped. The codes change the style in place (a working copy on the stack,
// written field by field and read back whole, stalls the store forwarding).
void VtProcessor::sgr(std::span<const CsiParam> params) {
    close_run();
    if (params.empty()) {  // ESC[m is ESC[0m
        current_style_ = styled_line::default_style();
        return;
    }
    const Style before = current_style_;
    Style& working = current_style_;
    auto give_up = [&] { current_style_ = before; };
    const CsiParam* at = params.data();
    const CsiParam* const end = at + params.size();
    // The "; n" that follows inside a 38 sub-sequence.
    auto next_number = [&](uint32_t& n) {
        if (end - at < 2 || !at[0].is_punctuation(';') || !at[1].is_integer()) return false;
        n = at[1].value;
        at += 2;
        return true;
    };
    while (at != end) {
        const CsiParam item = *at++;
        if (!item.is_integer()) continue;
        const uint32_t n = item.value;
        if (n == 0) {
            working = styled_line::default_style();
        } else if (n == 1) {
            if (auto* a = std::get_if<Color::Ansi>(&working.fg.value)) a->bold = true;
        } else if (n >= 30 && n <= 37) {
            const auto* a = std::get_if<Color::Ansi>(&working.fg.value);
            working.fg = Color::Ansi{static_cast<AnsiColor>(n - 30), a && a->bold};
        } else if (n >= 90 && n <= 97) {
            working.fg = Color::Ansi{static_cast<AnsiColor>(n - 90), true};
        } else if (n == 38) {
            uint32_t mode = 0, index = 0, red = 0, green = 0, blue = 0;
            if (!next_number(mode)) return give_up();
            if (mode == 5 && next_number(index)) {
                working.fg = sgr::color_from_256(index);
            } else if (mode == 2 && next_number(red) && next_number(green) && next_number(blue)) {
                working.fg =
                    Color::Rgb{static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
            } else {
                return give_up();
            }
        } else {
            return give_up();
        }
    }
}

}  // namespace tavrin_core::session::connection::vt_processor
