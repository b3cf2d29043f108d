#pragma once
// Game-server output for benchmarks: lines of about 70 bytes, each with one or two
// colour sequences, some words in UTF-8, ending in CR LF.

#include <cstddef>
#include <string>

namespace tavrin_test {

// At least `bytes` bytes of whole lines, the same every time.
std::string mud_corpus(size_t bytes);
// Exactly `lines` whole lines of the same output.
std::string mud_corpus_lines(size_t lines);

}  // namespace tavrin_test
