#include "test_support/src/heap_usage.h"

#include <mimalloc.h>

namespace tavrin_test {

size_t heap_in_use() {
    size_t bytes = 0;
    mi_heap_visit_blocks(
        mi_heap_get_default(), /*visit_all_blocks=*/false,
        [](const mi_heap_t*, const mi_heap_area_t* area, void*, size_t, void* sum) {
            *static_cast<size_t*>(sum) += area->used * area->block_size;
            return true;
        },
        &bytes);
    return bytes;
}

}  // namespace tavrin_test
