/*
 * Joins an error's messages, outermost first, with its stack trace, which is left out when it only
 * repeats the outermost message.
 */
#include "platform/js_runtime/src/error.h"

namespace js_runtime {

std::string Error::detailed() const {
    std::string out = chain_.front();
    if (chain_.size() > 1) {
        out += "\n\nCaused by:";
        for (std::size_t i = 1; i < chain_.size(); ++i) {
            out += "\n    ";
            out += chain_[i];
        }
    }
    if (!stack_.empty() && stack_ != chain_.front()) {
        out += "\n\n";
        out += stack_;
    }
    return out;
}

}  // namespace js_runtime
