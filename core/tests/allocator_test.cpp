// The programs allocate through mimalloc; a link that silently fell back to
// glibc's malloc (the library dropped as unneeded, or placed after libc) would
// only show as a slower session.

#include <gtest/gtest.h>
#ifndef TAVRIN_SYSTEM_MALLOC
#include <mimalloc.h>
#endif

#include <cstdlib>
#include <memory>
#include <string>

TEST(Allocator, MallocNewAndTheStandardLibraryAllocateFromMimalloc) {
#ifdef TAVRIN_SYSTEM_MALLOC
    GTEST_SKIP() << "an AddressSanitizer build keeps the sanitizer's allocator";
#else
    void* raw = std::malloc(64);
    EXPECT_TRUE(mi_is_in_heap_region(raw));
    std::free(raw);
    auto owned = std::make_unique<char[]>(64);
    EXPECT_TRUE(mi_is_in_heap_region(owned.get()));
    std::string text(1000, 'x');
    EXPECT_TRUE(mi_is_in_heap_region(text.data()));
#endif
}
