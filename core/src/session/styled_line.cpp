/*
 * Stores a line's text, its coloured runs and its optional raw text in one reference-counted
 * block, and builds, edits, joins and prints such lines. A small block is a single heap
 * allocation; a large one built by joining keeps three separate page mappings that can grow
 * without copying. The constructor sizes a block exactly and fills it through the `add_` methods,
 * which trust that the room is there. `append` writes into the block only when nobody else holds
 * it and otherwise fills a new one, while `insert` always builds a new line. Run positions are
 * byte offsets into the text, so each change to the text has to shift them too.
 */
#include "core/src/session/styled_line.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/src/error.h"

namespace tavrin_core::session::styled_line {

static_assert(std::is_trivially_copyable_v<VtSpan> && std::is_trivially_destructible_v<VtSpan>,
              "runs are copied into and dropped with their line's block as plain bytes");

// Does not check the capacity: the caller must have made room for all of `more`. `shift` is the
// length of the text already in front of the added piece, so a run 0 to 3 joined after 5 bytes
// becomes 5 to 8.
void StyledLine::Block::add_spans(std::span<const VtSpan> more, size_t shift) {
    VtSpan* out = spans() + span_count;
    for (const VtSpan& span : more) *out++ = VtSpan{span.style, span.begin_pos + shift, span.end_pos + shift};
    span_count += more.size();
}

void StyledLine::Block::add_text(std::string_view more) {
    std::copy(more.begin(), more.end(), text() + text_size);
    text_size += more.size();
}

// Sets `has_raw` even when `more` is empty, because a line whose raw text is empty differs from a
// line without any.
void StyledLine::Block::add_raw(std::string_view more) {
    std::copy(more.begin(), more.end(), raw() + raw_size);
    raw_size += more.size();
    has_raw = true;
}

namespace {

// The single run spans the whole text. Empty text still gets a block, holding a run from 0 to 0,
// since the constructor only skips the block when there are no runs either.
StyledLine one_run_line(std::string_view text, Color fg) {
    const VtSpan span{Style{fg, Color::DefaultBackground{}}, 0, text.size()};
    return StyledLine(text, std::span(&span, 1));
}

// UTF-8 continuation bytes have the bits 10xxxxxx: 0xA9 masked with 0xC0 gives 0x80 and is one,
// 0xC3 gives 0xC0 and starts a character.
bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Room for `need` items in a block that grows: at least twice the old room.
size_t grown(size_t need, size_t old_capacity) {
    return std::max(need, old_capacity * 2);
}

}  // namespace

namespace {

// Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192, and 0 stays 0. The check
// comes first because the addition below could otherwise wrap round to a tiny size.
size_t page_rounded(size_t bytes) {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    if (bytes > std::numeric_limits<size_t>::max() - page) throw std::bad_alloc();
    return (bytes + page - 1) / page * page;
}

// Gives the mapping at `data` (`old_bytes` long, or none) room for `bytes`;
// the pages move rather than their content.
void* remapped(void* data, size_t old_bytes, size_t bytes) {
    // The mapping may end up at another address, so pointers and views into the old one must not
    // be used afterwards.
    void* out = data ? ::mremap(data, old_bytes, bytes, MREMAP_MAYMOVE)
                     : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A failed `mremap` leaves the old mapping as it was, so the block still owns valid memory
    // when this throws.
    if (out == MAP_FAILED) throw std::bad_alloc();
    return out;
}

}  // namespace

StyledLine::Block* StyledLine::allocate_mapped(size_t span_capacity, size_t text_capacity, size_t raw_capacity) {
    Block* block = new Block;
    // Set before anything can throw, so that `destroy` takes the unmapping branch and gives back
    // whichever areas were already mapped.
    block->mapped = true;
    try {
        grow_mapped(block, span_capacity, text_capacity, raw_capacity);
    } catch (...) {
        destroy(block);
        throw;
    }
    return block;
}

// Grows only the areas that are too small. Each area updates its pointer and capacity together, so
// if a later one throws, the block still describes its memory correctly and keeps its content.
void StyledLine::grow_mapped(Block* block, size_t span_need, size_t text_need, size_t raw_need) {
    auto grow = [](auto*& data, size_t& capacity, size_t need, size_t item) {
        if (need <= capacity || need == 0) return;
        // Halving the limit covers the doubling as well: the old capacity is below `need`, so
        // twice either of them times `item` cannot overflow.
        if (need > std::numeric_limits<size_t>::max() / 2 / item) throw std::bad_alloc();
        // Recovers the mapped length from the item count, though the division below drops a
        // remainder. With 24-byte items, a 4096-byte page holds 170 of them, or 4080 bytes, which
        // rounds back up to 4096.
        const size_t old_bytes = page_rounded(capacity * item);
        const size_t bytes = page_rounded(grown(need, capacity) * item);
        data = static_cast<std::remove_reference_t<decltype(data)>>(remapped(data, old_bytes, bytes));
        capacity = bytes / item;
    };
    grow(block->span_data, block->span_capacity, span_need, sizeof(VtSpan));
    grow(block->text_data, block->text_capacity, text_need, 1);
    grow(block->raw_data, block->raw_capacity, raw_need, 1);
}

// Lays out one allocation as header, runs, text, raw text. The runs come straight after the header
// because they need alignment; the two character areas can start at any byte.
StyledLine::Block* StyledLine::allocate(size_t span_capacity, size_t text_capacity, size_t raw_capacity) {
    static_assert(sizeof(Block) % alignof(VtSpan) == 0, "runs follow the header");
    constexpr size_t max = std::numeric_limits<size_t>::max();
    // Each sum is checked by subtracting from the maximum, since a wrapped size would allocate too
    // little and the writes would run past its end.
    if (span_capacity > (max - sizeof(Block)) / sizeof(VtSpan)) throw std::bad_alloc();
    const size_t head = sizeof(Block) + span_capacity * sizeof(VtSpan);
    if (text_capacity > max - head || raw_capacity > max - head - text_capacity) throw std::bad_alloc();
    void* memory = ::operator new(head + text_capacity + raw_capacity);
    Block* block = new (memory) Block;
    block->span_data = reinterpret_cast<VtSpan*>(block + 1);
    block->text_data = reinterpret_cast<char*>(block->span_data + span_capacity);
    block->raw_data = block->text_data + text_capacity;
    block->span_capacity = span_capacity;
    block->text_capacity = text_capacity;
    block->raw_capacity = raw_capacity;
    return block;
}

// Must mirror how the block was made. A mapped block has a header from plain `new` and up to three
// mappings; the other kind was constructed in place in raw memory, so its destructor is called by
// hand before the memory is freed.
void StyledLine::destroy(Block* block) {
    if (block->mapped) {
        if (block->span_data) ::munmap(block->span_data, page_rounded(block->span_capacity * sizeof(VtSpan)));
        if (block->text_data) ::munmap(block->text_data, page_rounded(block->text_capacity));
        if (block->raw_data) ::munmap(block->raw_data, page_rounded(block->raw_capacity));
        delete block;
        return;
    }
    block->~Block();
    ::operator delete(block);
}

StyledLine::StyledLine(std::string_view text, std::span<const VtSpan> spans, std::optional<std::string_view> raw) {
    if (text.empty() && spans.empty() && !raw) return;
    // Raw text without escape sequences is the text itself: kept once.
    const bool shared = raw && *raw == text;
    block_ = allocate(spans.size(), text.size(), raw && !shared ? raw->size() : 0);
    block_->add_spans(spans, 0);
    block_->add_text(text);
    if (shared) {
        block_->has_raw = block_->raw_is_text = true;
        block_->raw_text_size = text.size();
    } else if (raw)
        block_->add_raw(*raw);
}

// Compares content only, so capacities and the way a block was allocated do not matter.
bool StyledLine::operator==(const StyledLine& other) const {
    return text() == other.text() && std::ranges::equal(spans(), other.spans()) && raw() == other.raw();
}

// Moves an offset back to the start of the character it falls in. In a text that begins with a
// two-byte character, offset 1 becomes 0; offsets past the end become the text's size.
size_t snap_to_char_boundary(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    // A character is at most four bytes long; a longer run of continuation bytes
    // is not UTF-8, and any of its positions is as good as another.
    for (int back = 0; back < 3 && offset > 0 && offset < text.size() && is_continuation_byte(text[offset]); ++back)
        --offset;
    return offset;
}

StyledLine StyledLine::from_echo_str(std::string_view text) {
    return one_run_line(text, Color::Echo{});
}

StyledLine StyledLine::from_warn_str(std::string_view text) {
    return one_run_line(text, Color::Warn{});
}

// Replaces the bytes from `start` to `end` with `str` in the given style. An `end` before `start`
// is raised to it, which makes the call a plain insertion.
StyledLine StyledLine::insert(const StyledLine& line, std::string_view str, size_t start, size_t end,
                              const Style& style) {
    const std::string_view old = line.text();
    const size_t c = snap_to_char_boundary(old, start);
    const size_t p = std::max(c, snap_to_char_boundary(old, end));
    const size_t len = str.size();
    // New offset of an old offset at or after p.
    auto moved = [&](size_t pos) { return pos - (p - c) + len; };

    std::string text;
    text.reserve(old.size() - (p - c) + len);
    text.append(old.substr(0, c));
    text.append(str);
    text.append(old.substr(p));

    std::vector<VtSpan> spans;
    spans.reserve(line.spans().size() + 2);
    // Cuts each old run around the replaced range. Replacing 4 to 6 with 3 bytes splits a run 0 to
    // 11 into 0 to 4 and 7 to 12, and the new run takes 4 to 7. In a plain insertion, a run ending
    // at that point stays and one beginning there moves right, so neither stretches over the new
    // text.
    for (const VtSpan& span : line.spans()) {
        const size_t b = span.begin_pos, e = span.end_pos;
        if (e <= c) {
            spans.push_back(span);
        } else if (b >= p) {
            spans.push_back(VtSpan{span.style, moved(b), moved(e)});
        } else if (b < c && e > p) {
            spans.push_back(VtSpan{span.style, b, c});
            spans.push_back(VtSpan{span.style, c + len, moved(e)});
        } else if (b < c) {  // ends within (c, p]
            spans.push_back(VtSpan{span.style, b, c});
        } else if (e > p) {  // begins within [c, p)
            spans.push_back(VtSpan{span.style, c + len, moved(e)});
        }
        // Otherwise the run lay within the replaced range and is gone.
    }
    if (len > 0) spans.push_back(VtSpan{style, c, c + len});
    // The new run was added last and must move to its place; the stable sort keeps runs with equal
    // starts in their earlier order.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const VtSpan& a, const VtSpan& b) { return a.begin_pos < b.begin_pos; });
    // The raw text is carried over unedited, so it no longer follows the visible text after an
    // insertion.
    return StyledLine(text, spans, line.raw());
}

// `holders` is the number of references to the block that the caller accounts for; with more than
// that, another line shares the block and must not see it change. New memory is obtained before
// any content is altered, so a failed allocation leaves the line as it was.
void StyledLine::append(const StyledLine& rest, long holders) {
    if (!rest.block_) return;  // the empty line adds nothing
    if (!block_) {
        *this = rest;
        return;
    }
    // Joining a line onto itself reads the very block that grows: it is kept
    // whole (held once more, so it is not grown in place) until the join is done.
    const StyledLine self = rest.block_ == block_ ? rest : StyledLine();
    const std::string_view text_more = rest.text();
    const std::span<const VtSpan> spans_more = rest.spans();
    const std::optional<std::string_view> rest_raw = rest.raw();
    // A line without raw text takes the other's; with its own, it keeps it and
    // adds the other's, if any.
    const std::string_view raw_more = rest_raw.value_or(std::string_view());

    Block* const old = block_;
    const bool old_shared = old->has_raw && old->raw_is_text;
    // The other line's raw text has to cover all of its text; if it covers only a leading part,
    // the joined raw text would no longer be a prefix of the joined text.
    const bool rest_shared =
        rest.block_->has_raw && rest.block_->raw_is_text && rest.block_->raw_text_size == rest.block_->text_size;
    // Raw text that is the text stays the text while it is joined by more of the
    // same, or by pieces without raw text; otherwise it is written out once.
    const bool keep_shared = old_shared && (!rest_raw || (rest_shared && old->raw_text_size == old->text_size));
    // While shared, the raw text is the first `raw_text_size` bytes of the text. "abc" joined by
    // "de" with equal raw text goes from 3 to 5; if "de" has no raw text, it stays 3.
    const size_t shared_size = keep_shared && rest_raw ? old->text_size + text_more.size() : old->raw_text_size;
    const std::string_view old_raw(old_shared ? old->text() : old->raw(),
                                   old_shared ? old->raw_text_size : old->raw_size);
    const size_t span_need = old->span_count + spans_more.size();
    const size_t text_need = old->text_size + text_more.size();
    // Sharing ends when a gap appears: text "abcde" with raw "abc", joined by "fg" with raw "fg",
    // needs 3 + 2 bytes for "abcfg", which is not a prefix of the text.
    const size_t raw_need = keep_shared ? 0 : old_raw.size() + raw_more.size();
    const bool fits =
        span_need <= old->span_capacity && text_need <= old->text_capacity && raw_need <= old->raw_capacity;
    const bool ours = old->refs.load(std::memory_order_acquire) <= holders;
    if (ours && !fits && old->mapped) grow_mapped(old, span_need, text_need, raw_need);
    if (ours && (fits || old->mapped)) {
        if (old_shared && !keep_shared) {  // read now: growing may have moved the text
            old->add_raw(std::string_view(old->text(), old->raw_text_size));
            old->raw_is_text = false;
        }
        if (keep_shared) old->raw_text_size = shared_size;
        // Runs go in before the text, because `add_text` advances the `text_size` used here as
        // their shift.
        old->add_spans(spans_more, old->text_size);
        old->add_text(text_more);
        if (rest_raw && !keep_shared) old->add_raw(raw_more);
        return;
    }
    // A mapped block starts with just the room needed, rounded up to pages, as it can grow in
    // place later. A heap block has to be copied to grow, so it doubles: capacity 100 and a need
    // of 110 give 200, which keeps many small joins cheap.
    Block* fresh = text_need + raw_need >= Block::kMappedBytes
                       ? allocate_mapped(span_need, text_need, raw_need)
                       : allocate(grown(span_need, old->span_capacity), grown(text_need, old->text_capacity),
                                  grown(raw_need, old->raw_capacity));
    fresh->add_spans(std::span<const VtSpan>(old->spans(), old->span_count), 0);
    fresh->add_text(std::string_view(old->text(), old->text_size));
    if (keep_shared) {
        fresh->has_raw = fresh->raw_is_text = true;
        fresh->raw_text_size = shared_size;
    } else if (old->has_raw)
        fresh->add_raw(old_raw);
    fresh->add_spans(spans_more, old->text_size);
    fresh->add_text(text_more);
    if (rest_raw && !keep_shared) fresh->add_raw(raw_more);
    block_ = fresh;
    // Released last, since the copies above read from the old block and this may free it.
    release(old);
}

std::string debug_string(const Style& style) {
    return fmt::format("Style {{ fg: {}, bg: {} }}", debug_string(style.fg), debug_string(style.bg));
}

// Raw text that is present but empty prints as `Some` with empty quotes, distinct from `None`.
std::string debug_string(const StyledLine& line) {
    std::string spans;
    for (const VtSpan& span : line.spans()) {
        if (!spans.empty()) spans += ", ";
        spans += fmt::format("VtSpan {{ style: {}, begin_pos: {}, end_pos: {} }}", debug_string(span.style),
                             span.begin_pos, span.end_pos);
    }
    const std::optional<std::string_view> raw = line.raw();
    return fmt::format("StyledLine {{ text: {}, spans: [{}], raw: {} }}", debug_quoted(line.text()), spans,
                       raw ? "Some(" + debug_quoted(*raw) + ")" : std::string("None"));
}

namespace {

constexpr float kTwoThirds = 2.0f / 3.0f;
constexpr float kThird = 1.0f / 3.0f;
constexpr float k192 = 192.0f / 255.0f;

// Red, green and blue of each ANSI colour, normal then bright.
constexpr Rgba kAnsiNormal[8] = {
    {0, 0, 0, 1},
    {kTwoThirds, 0, 0, 1},
    {0, kTwoThirds, 0, 1},
    {kTwoThirds, kTwoThirds, 0, 1},
    {0, 0, kTwoThirds, 1},
    {kTwoThirds, 0, kTwoThirds, 1},
    {0, kTwoThirds, kTwoThirds, 1},
    {0.8f, 0.8f, 0.8f, 1},
};
// Both tables follow the order of the names in `ansi_color_name`, as all three are indexed by the
// colour's numeric value.
constexpr Rgba kAnsiBright[8] = {
    {kThird, kThird, kThird, 1}, {1, kThird, kThird, 1}, {kThird, 1, kThird, 1}, {1, 1, kThird, 1},
    {kThird, kThird, 1, 1},      {1, kThird, 1, 1},      {kThird, 1, 1, 1},      {1, 1, 1, 1},
};

}  // namespace

// The visitor needs an overload for every kind of colour, so a new kind does not compile until it
// is given a value here and in `debug_string`.
Rgba Color::display_color() const {
    struct Visitor {
        Rgba operator()(const Ansi& c) const {
            // The mask keeps the index within the eight entries whatever value the enum holds.
            return (c.bold ? kAnsiBright : kAnsiNormal)[static_cast<size_t>(c.color) & 7];
        }
        Rgba operator()(const Rgb& c) const { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1}; }
        Rgba operator()(const Echo&) const { return {k192, 1, 1, 1}; }
        Rgba operator()(const Output&) const { return {1, 1, k192, 1}; }
        Rgba operator()(const Warn&) const { return {1, k192, kThird, 1}; }
        // Zero alpha makes this fully transparent rather than black.
        Rgba operator()(const DefaultBackground&) const { return {0, 0, 0, 0}; }
    };
    return std::visit(Visitor{}, value);
}

std::string_view ansi_color_name(AnsiColor color) {
    static constexpr std::string_view names[] = {"Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "White"};
    return names[static_cast<size_t>(color) & 7];
}

std::string debug_string(const Color& color) {
    struct Visitor {
        std::string operator()(const Color::Ansi& c) const {
            return fmt::format("Ansi {{ color: {}, bold: {} }}", ansi_color_name(c.color), c.bold);
        }
        std::string operator()(const Color::Rgb& c) const {
            return fmt::format("Rgb {{ r: {}, g: {}, b: {} }}", c.r, c.g, c.b);
        }
        std::string operator()(const Color::Echo&) const { return "Echo"; }
        std::string operator()(const Color::Output&) const { return "Output"; }
        std::string operator()(const Color::Warn&) const { return "Warn"; }
        std::string operator()(const Color::DefaultBackground&) const { return "DefaultBackground"; }
    };
    return std::visit(Visitor{}, color.value);
}

}  // namespace tavrin_core::session::styled_line
