/*
 * Sums live heap bytes, from mimalloc's heap areas or, with TAVRIN_SYSTEM_MALLOC, from glibc's own
 * counters.
 */
#include "test_support/src/heap_usage.h"

#ifdef TAVRIN_SYSTEM_MALLOC
#include <malloc.h>
#else
#include <mimalloc.h>
#endif

namespace tavrin_test {

#ifdef TAVRIN_SYSTEM_MALLOC
size_t heap_in_use() {
    // uordblks leaves out blocks malloc took through mmap; hblkhd adds them.
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
#else
size_t heap_in_use() {
    size_t bytes = 0;
    mi_heap_visit_blocks(
        mi_heap_get_default(), /*visit_all_blocks=*/false,
        [](const mi_heap_t*, const mi_heap_area_t* area, void*, size_t, void* sum) {
            *static_cast<size_t*>(sum) += area->used * area->block_size;
            // Returning false would end the walk early.
            return true;
        },
        &bytes);
    return bytes;
}
#endif

}  // namespace tavrin_test
