/*
 * Builds repeatable coloured text by appending whole lines until the requested size is reached;
 * the line-count variant generates a surplus and cuts it.
 */
#include "test_support/src/mud_corpus.h"

#include <random>

namespace tavrin_test {

std::string mud_corpus(size_t bytes) {
    static const char* const words[] = {"the", "goblin", "swings",   "at",    "you",   "and",  "misses",
                                        "a",   "dark",   "corridor", "leads", "north", "gold", "coins",
                                        "lie", "here",   "café",     "naïve", "€5",    "→"};
    static const char* const colours[] = {"\x1b[1;32m", "\x1b[0;31m", "\x1b[38;5;208m", "\x1b[33m", "\x1b[1;34m"};
    // The fixed seed makes every run draw the same sequence.
    std::mt19937 rng(42);
    std::string out;
    out.reserve(bytes + 128);
    std::string line;
    while (out.size() < bytes) {
        line.assign(colours[rng() % 5]);
        size_t reset_at = 20 + rng() % 20;  // the second sequence, part way along
        while (line.size() < 64) {
            if (reset_at && line.size() > reset_at) {
                line += "\x1b[0m";
                // Zero marks the reset as written, so each line gets it at most once.
                reset_at = 0;
            }
            line += words[rng() % 20];
            line += ' ';
        }
        out += line;
        out += "\r\n";
    }
    return out;
}

std::string mud_corpus_lines(size_t lines) {
    // A line is at most 78 bytes (63, a 4-byte reset, an 8-byte word, a space, CR LF), so 80 per
    // line always yields enough.
    std::string corpus = mud_corpus(lines * 80);
    size_t at = 0;
    for (size_t n = 0; n < lines; ++n) at = corpus.find('\n', at) + 1;
    corpus.resize(at);
    return corpus;
}

}  // namespace tavrin_test
