#pragma once
// The DEC ANSI parser state machine (VT500-series), with UTF-8 decoding of text.
//
// Bytes go in one at a time (`advance`) or as a run (`advance_all`, which hands runs
// of printable characters to the performer in one call and reads the parameters of
// a CSI sequence in a tight loop). The parser calls its performer:
//
//   void print(char32_t c);                 // one decoded character (invalid UTF-8: U+FFFD)
//   void print_run(std::string_view s);     // printable characters, as valid UTF-8 (no controls)
//   void execute(char32_t c);               // a C0 control, or a C1 control (U+0080..U+009F)
//   void csi_dispatch(std::span<const CsiParam> params, std::string_view intermediates, char final);
//
// CSI parameters arrive as a list of items: integers and punctuation bytes, so
// "38;5;208" is 38, ';', 5, ';', 208 and "?25" is '?', 25. Every other sequence
// (ESC dispatch, OSC, DCS, SOS/PM/APC) is consumed and reaches the performer not at all.
// A CSI sequence with more than `kMaxParams` items is consumed without a dispatch.
//
// A string sequence (OSC, DCS, SOS/PM/APC) holds its bytes after the introducer,
// at most `kMaxStringBytes` of them. A byte past that is refused (`advance` returns
// false, `advance_all` stops before it): the caller gives the string up
// (`give_up_string`, also whenever it decides one has been open too long), decodes
// the bytes it held as it sees fit and goes on from the refused byte. Held bytes
// never contain ESC (it ends a string), so fed back they cannot start a string.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vt_parser {

struct CsiParam {
    enum class Kind : uint8_t { Integer, Punctuation };

    Kind kind = Kind::Integer;
    uint32_t value = 0;  // the integer (saturating), or the punctuation byte

    static constexpr CsiParam integer(uint32_t v) { return {Kind::Integer, v}; }
    static constexpr CsiParam punctuation(char c) { return {Kind::Punctuation, static_cast<uint8_t>(c)}; }
    constexpr bool is_integer() const { return kind == Kind::Integer; }
    constexpr bool is_punctuation(char c) const {
        return kind == Kind::Punctuation && value == static_cast<uint8_t>(c);
    }
    constexpr bool operator==(const CsiParam&) const = default;
};

class Parser {
public:
    static constexpr size_t kMaxParams = 64;
    static constexpr size_t kMaxIntermediates = 4;
    static constexpr char32_t kReplacement = 0xFFFD;
    // The most a string sequence may hold. Real ones (titles, hyperlinks, status
    // reports) are far shorter; one that is never ended would otherwise hide all
    // later output.
    static constexpr size_t kMaxStringBytes = size_t{64} << 10;

    // True between sequences and characters: the next byte starts something new.
    bool in_ground() const { return state_ == State::Ground; }
    // True within a string sequence, from its introducer until it ends or is given up.
    bool in_string() const { return state_ >= State::DcsEntry; }
    // How many string sequences have begun: tells a string open now from one open before.
    size_t strings_begun() const { return strings_begun_; }

    struct GivenUp {
        std::string_view kind;  // "OSC", "DCS", "SOS", "PM" or "APC"
        std::string bytes;      // what it held after its introducer
    };
    // Ends the string sequence under way (`in_string`) without its terminator and
    // hands over what it held; the parser is in the ground state again.
    GivenUp give_up_string() {
        state_ = State::Ground;
        std::string_view kind = string_introducer_ == ']'   ? "OSC"
                                : string_introducer_ == 'P' ? "DCS"
                                : string_introducer_ == 'X' ? "SOS"
                                : string_introducer_ == '^' ? "PM"
                                                            : "APC";
        return {kind, std::move(held_)};
    }

    // Ends a UTF-8 character whose bytes stopped short (the input ended): it is
    // printed as U+FFFD.
    template <typename Performer>
    void end_cut_character(Performer& p) {
        if (state_ != State::Utf8) return;
        state_ = State::Ground;
        p.print(kReplacement);
    }

    // False when the byte was refused: a string sequence holds all it may.
    template <typename Performer>
    bool advance(Performer& p, uint8_t byte) {
        if (state_ == State::Utf8) {
            utf8_continue(p, byte);
            return true;
        }
        if (state_ == State::Ground) {
            ground(p, byte);
            return true;
        }
        return sequence(p, byte);
    }

    struct Advanced {
        size_t taken;           // all the bytes, or those before the one refused
        bool high_bytes_valid;  // see advance_all
    };
    // Takes `bytes` in order and stops at one refused. `high_bytes_valid` is true
    // when every byte of 0x80 and up taken was part of a complete, valid UTF-8
    // character of a printable run (false also for a character split across two
    // calls, or one inside a sequence).
    template <typename Performer>
    Advanced advance_all(Performer& p, std::span<const uint8_t> bytes) {
        const uint8_t* at = bytes.data();
        const uint8_t* const end = at + bytes.size();
        bool high_bytes_valid = true;
        while (at != end) {
            if (in_ground()) {
                const uint8_t* run_end = printable_run_end(at, end, bytes.data());
                if (run_end != at) {
                    p.print_run(std::string_view(reinterpret_cast<const char*>(at), static_cast<size_t>(run_end - at)));
                    at = run_end;
                    continue;
                }
                if (*at == 0x1B && end - at >= 2 && at[1] == '[') {
                    at = csi_params(p, at + 2, end);
                    continue;
                }
            }
            if (!advance(p, *at)) break;
            if (*at++ >= 0x80) high_bytes_valid = false;
        }
        return {static_cast<size_t>(at - bytes.data()), high_bytes_valid};
    }

    static constexpr bool is_printable_ascii(uint8_t b) { return static_cast<uint8_t>(b - 0x20) < 0x5F; }

    // End of the run of printable ASCII bytes starting at `at`. Bytes from
    // `readable_from` (at most `at`) on may be read, so that a short tail is looked
    // at in one load that ends at `end`.
    static const uint8_t* printable_ascii_run_end(const uint8_t* at, const uint8_t* end,
                                                  const uint8_t* readable_from = nullptr) {
#if defined(__SSE2__)
        while (end - at >= 16) {
            if (const unsigned stops = non_printable_mask(at); stops != 0) return at + __builtin_ctz(stops);
            at += 16;
        }
        if (at == end) return end;
        if (readable_from != nullptr && end - readable_from >= 16) {
            const unsigned stops = non_printable_mask(end - 16) >> (16 - (end - at));
            return stops != 0 ? at + __builtin_ctz(stops) : end;
        }
#else
        (void)readable_from;
#endif
        // Eight bytes at a time: a byte is outside 0x20..0x7E when b < 0x20 or
        // b + 1 >= 0x80 (0x7F and everything above). Borrows and carries only
        // spread to later bytes, so the lowest flagged byte is the first real one.
        constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
        while (end - at >= 8) {
            uint64_t w;
            __builtin_memcpy(&w, at, 8);
            uint64_t below_space = (w - ones * 0x20) & ~w;
            uint64_t del_or_high = (w + ones) | w;
            if (uint64_t flagged = (below_space | del_or_high) & high; flagged != 0)
                return at + __builtin_ctzll(flagged) / 8;
            at += 8;
        }
        while (at != end && is_printable_ascii(*at)) ++at;
        return at;
    }

#if defined(__SSE2__)
    // One bit for each of the sixteen bytes at `at` outside 0x20..0x7E: as signed
    // bytes, printable ones are above 0x1F and below 0x7F (0x80 and up are negative).
    static unsigned non_printable_mask(const uint8_t* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
        return ~static_cast<unsigned>(_mm_movemask_epi8(printable)) & 0xFFFFu;
    }
#endif

    // Length of the complete, valid UTF-8 sequence of a printable character
    // (U+00A0 and up) at `at`, or 0.
    static size_t printable_utf8_length(const uint8_t* at, const uint8_t* end) {
        const uint8_t b = *at;
        const size_t left = static_cast<size_t>(end - at);
        auto cont = [&](size_t i, uint8_t lo = 0x80, uint8_t hi = 0xBF) { return at[i] >= lo && at[i] <= hi; };
        if (b >= 0xC2 && b <= 0xDF) return left >= 2 && cont(1, b == 0xC2 ? 0xA0 : 0x80) ? 2 : 0;
        if (b >= 0xE0 && b <= 0xEF)
            return left >= 3 && cont(1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF) && cont(2) ? 3 : 0;
        if (b >= 0xF0 && b <= 0xF4)
            return left >= 4 && cont(1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF) && cont(2) && cont(3) ? 4 : 0;
        return 0;
    }

    // End of the run of printable characters (ASCII or valid UTF-8) starting at `at`.
    static const uint8_t* printable_run_end(const uint8_t* at, const uint8_t* end,
                                            const uint8_t* readable_from = nullptr) {
        for (;;) {
            at = printable_ascii_run_end(at, end, readable_from);
            if (at == end || *at < 0x80) return at;
            size_t len = printable_utf8_length(at, end);
            if (len == 0) return at;
            at += len;
        }
    }

private:
    // One byte, so that the hot check for Ground is a single load.
    enum class State : uint8_t {
        Ground,
        Utf8,  // within a multi-byte character, in the ground state
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        // From here on: within a string sequence, its bytes held (at most kMaxStringBytes).
        DcsEntry,
        DcsParam,
        DcsIntermediate,
        DcsPassthrough,
        DcsIgnore,
        OscString,
        SosPmApcString,
    };

    template <typename Performer>
    void ground(Performer& p, uint8_t b) {
        if (b < 0x20) {
            if (b == 0x1B)
                enter(State::Escape);
            else
                p.execute(b);
        } else if (b < 0x7F) {
            p.print(b);
        } else if (b == 0x7F) {
            // DEL: ignored.
        } else {
            utf8_start(p, b);
        }
    }

    // Bytes inside an escape, control or string sequence; false for one refused.
    template <typename Performer>
    bool sequence(Performer& p, uint8_t b) {
        // Transitions from anywhere.
        if (b == 0x18 || b == 0x1A) {
            p.execute(b);
            state_ = State::Ground;
            return true;
        }
        if (b == 0x1B) {
            enter(State::Escape);
            return true;
        }
        if (in_string()) {
            if (b == 0x07 && state_ == State::OscString) {  // BEL ends an OSC too
                state_ = State::Ground;
                return true;
            }
            if (!hold(b)) return false;
        }
        switch (state_) {
            case State::Ground:
            case State::Utf8: break;
            case State::Escape:
                if (b < 0x20)
                    p.execute(b);
                else if (b < 0x30) {
                    collect(b);
                    state_ = State::EscapeIntermediate;
                } else if (b == '[')
                    enter(State::CsiEntry);
                else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_')
                    enter_string(b);
                else if (b < 0x7F)
                    state_ = State::Ground;  // ESC dispatch: swallowed
                break;
            case State::EscapeIntermediate:
                if (b < 0x20)
                    p.execute(b);
                else if (b < 0x30)
                    collect(b);
                else if (b < 0x7F)
                    state_ = State::Ground;  // ESC dispatch: swallowed
                break;
            case State::CsiEntry:
            case State::CsiParam:
                if (b < 0x20)
                    p.execute(b);
                else if (b < 0x30) {
                    collect(b);
                    state_ = State::CsiIntermediate;
                } else if (b < 0x40)
                    csi_param(b);
                else if (b < 0x7F)
                    csi_dispatch(p, b);
                else if (b > 0x7F)
                    state_ = State::CsiIgnore;
                break;
            case State::CsiIntermediate:
                if (b < 0x20)
                    p.execute(b);
                else if (b < 0x30)
                    collect(b);
                else if (b < 0x40)
                    state_ = State::CsiIgnore;
                else if (b < 0x7F)
                    csi_dispatch(p, b);
                else if (b > 0x7F)
                    state_ = State::CsiIgnore;
                break;
            case State::CsiIgnore:
                if (b < 0x20)
                    p.execute(b);
                else if (b >= 0x40 && b < 0x7F)
                    state_ = State::Ground;
                break;
            case State::DcsEntry:
            case State::DcsParam:
                if (b >= 0x20 && b < 0x30)
                    state_ = State::DcsIntermediate;
                else if (b >= 0x30 && b < 0x40)
                    state_ = State::DcsParam;
                else if (b >= 0x40 && b < 0x7F)
                    state_ = State::DcsPassthrough;
                break;
            case State::DcsIntermediate:
                if (b >= 0x30 && b < 0x40)
                    state_ = State::DcsIgnore;
                else if (b >= 0x40 && b < 0x7F)
                    state_ = State::DcsPassthrough;
                break;
            case State::DcsPassthrough:
            case State::DcsIgnore:
            case State::SosPmApcString:
            case State::OscString: break;  // ended by ESC (the ST is ESC \), CAN or SUB, an OSC by BEL too
        }
        return true;
    }

    // Out of line: string bytes are rare, and the growth of `held_` would keep
    // the per-byte path from being inlined.
    [[gnu::noinline]] bool hold(uint8_t b) {
        if (held_.size() == kMaxStringBytes) return false;
        held_.push_back(static_cast<char>(b));
        return true;
    }

    void enter(State s) {
        state_ = s;
        param_count_ = 0;
        intermediate_count_ = 0;
        in_integer_ = false;
        overflow_ = false;
    }

    void enter_string(uint8_t introducer) {
        state_ = introducer == ']' ? State::OscString : introducer == 'P' ? State::DcsEntry : State::SosPmApcString;
        string_introducer_ = introducer;
        ++strings_begun_;
        held_.clear();
    }

    void collect(uint8_t b) {
        if (intermediate_count_ < kMaxIntermediates)
            intermediates_[intermediate_count_++] = static_cast<char>(b);
        else
            overflow_ = true;
    }

    void csi_param(uint8_t b) {
        state_ = State::CsiParam;
        if (b <= '9') {
            if (!in_integer_) {
                if (!push_param(CsiParam::integer(0))) return;
                in_integer_ = true;
            }
            uint32_t& v = params_[param_count_ - 1].value;
            uint64_t next = uint64_t(v) * 10 + (b - '0');
            v = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
        } else {
            in_integer_ = false;
            push_param(CsiParam::punctuation(static_cast<char>(b)));
        }
    }

    bool push_param(CsiParam param) {
        if (param_count_ == kMaxParams) {
            overflow_ = true;
            return false;
        }
        params_[param_count_++] = param;
        return true;
    }

    // The parameter and final bytes of a CSI sequence whose ESC [ was just read in the
    // ground state: what `advance` does byte by byte, without its dispatch on the state
    // for each byte. Stops at the first byte that is neither (an intermediate, a
    // control, the end of the input), leaving the state as `advance` would.
    template <typename Performer>
    const uint8_t* csi_params(Performer& p, const uint8_t* at, const uint8_t* end) {
        enter(State::CsiEntry);
        // The common short form (integers and separators, then the final byte, all
        // within the input) is read in locals; anything else goes byte by byte.
        size_t count = 0;
        bool in_integer = false;
        const uint8_t* q = at;
        for (; q != end && (*q & 0xF0) == 0x30 && count < kMaxParams; ++q) {
            const uint8_t b = *q;
            if (b <= '9') {
                if (!in_integer) {
                    params_[count++] = CsiParam::integer(0);
                    in_integer = true;
                }
                uint32_t& v = params_[count - 1].value;
                const uint64_t next = uint64_t(v) * 10 + (b - '0');
                v = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
            } else {
                in_integer = false;
                params_[count++] = CsiParam::punctuation(static_cast<char>(b));
            }
        }
        if (q != end && *q >= 0x40 && *q < 0x7F) {
            param_count_ = count;
            csi_dispatch(p, *q);
            return q + 1;
        }
        while (at != end && (*at & 0xF0) == 0x30) csi_param(*at++);
        if (at != end && *at >= 0x40 && *at < 0x7F) csi_dispatch(p, *at++);
        return at;
    }

    template <typename Performer>
    void csi_dispatch(Performer& p, uint8_t final) {
        state_ = State::Ground;
        if (overflow_) return;
        p.csi_dispatch(std::span<const CsiParam>(params_, param_count_),
                       std::string_view(intermediates_, intermediate_count_), static_cast<char>(final));
    }

    // UTF-8: the first byte of a sequence, in the ground state.
    template <typename Performer>
    void utf8_start(Performer& p, uint8_t b) {
        utf8_lo_ = 0x80;
        utf8_hi_ = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            utf8_needed_ = 1;
            code_point_ = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            utf8_needed_ = 2;
            code_point_ = b & 0x0F;
            if (b == 0xE0) utf8_lo_ = 0xA0;  // no overlong forms
            if (b == 0xED) utf8_hi_ = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            utf8_needed_ = 3;
            code_point_ = b & 0x07;
            if (b == 0xF0) utf8_lo_ = 0x90;
            if (b == 0xF4) utf8_hi_ = 0x8F;  // nothing past U+10FFFF
        } else {
            p.print(kReplacement);  // a stray continuation byte or an invalid lead byte
            return;
        }
        state_ = State::Utf8;
    }

    template <typename Performer>
    void utf8_continue(Performer& p, uint8_t b) {
        if (b < utf8_lo_ || b > utf8_hi_) {
            // The sequence so far is one invalid character; the byte starts afresh.
            state_ = State::Ground;
            p.print(kReplacement);
            ground(p, b);
            return;
        }
        utf8_lo_ = 0x80;
        utf8_hi_ = 0xBF;
        code_point_ = (code_point_ << 6) | (b & 0x3F);
        if (--utf8_needed_ == 0) {
            state_ = State::Ground;
            if (code_point_ < 0xA0)
                p.execute(code_point_);  // C1 control
            else
                p.print(code_point_);
        }
    }

    State state_ = State::Ground;
    uint8_t utf8_needed_ = 0;
    uint8_t utf8_lo_ = 0x80, utf8_hi_ = 0xBF;
    char32_t code_point_ = 0;
    uint8_t string_introducer_ = 0;  // the byte after ESC that began the string sequence under way
    std::string held_;               // its bytes so far
    size_t strings_begun_ = 0;

    CsiParam params_[kMaxParams];
    size_t param_count_ = 0;
    char intermediates_[kMaxIntermediates];
    size_t intermediate_count_ = 0;
    bool in_integer_ = false;
    bool overflow_ = false;
};

}  // namespace vt_parser
