/*
 * Each call makes a new unbounded channel of actions and hands the caller both ends.
 */
#include "core/src/session/runtime/actions.h"

#include "core/src/session/channel.h"

namespace tavrin_core::session::runtime {

std::pair<ActionSender, ActionReceiver> action_queue() {
    return channel::unbounded_channel<RuntimeAction>();
}

}  // namespace tavrin_core::session::runtime
