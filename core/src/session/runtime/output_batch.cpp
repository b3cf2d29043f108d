#include "core/src/session/runtime/output_batch.h"

#include <memory>

namespace tavrin_core::session::runtime {

BufferUpdates OutputBatch::take() {
    // The list itself goes; the next one starts with room for as many.
    size_t size = updates_.size();
    auto batch = std::make_shared<const std::vector<BufferUpdate>>(std::move(updates_));
    updates_ = std::vector<BufferUpdate>();
    updates_.reserve(size);
    return batch;
}

}  // namespace tavrin_core::session::runtime
