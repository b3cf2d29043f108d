#pragma once
// Heap memory measured the way the programs allocate it (mimalloc).

#include <cstddef>

namespace tavrin_test {

// Bytes in the heap blocks the calling thread allocated and has not freed, each
// counted at its size class (the memory it really takes). Blocks other threads
// allocated are not counted, so measure what one thread builds.
size_t heap_in_use();

}  // namespace tavrin_test
