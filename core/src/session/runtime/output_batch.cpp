#include "core/src/session/runtime/output_batch.h"

#include <iterator>
#include <memory>

namespace tavrin_core::session::runtime {

BufferUpdates OutputBatch::take() {
    auto batch = std::make_shared<std::vector<BufferUpdate>>();
    batch->reserve(updates_.size());
    std::move(updates_.begin(), updates_.end(), std::back_inserter(*batch));
    updates_.clear();
    return batch;
}

}  // namespace tavrin_core::session::runtime
