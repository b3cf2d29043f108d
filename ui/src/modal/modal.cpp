/*
 * Passes messages to the connect dialog's own update and wraps the tasks and events that come back
 * in the modal's types.
 */
#include "ui/src/modal/modal.h"

namespace tavrin_ui::modal {

gui::Task<Message> wrap(gui::Task<connect::Message> task) {
    return std::move(task).map([](connect::Message msg) { return Message(Message::Connect{std::move(msg)}); });
}

gui::Task<Message> Modal::initial_task() {
    return wrap(connect::load_servers_async());
}

Modal::Update Modal::update(Message msg) {
    return std::visit(
        [&](Message::Connect& connect_msg) -> Update {
            auto out = connect::update(connect_, std::move(connect_msg.msg));
            std::optional<Event> event;
            // Stays empty when the connect update raised no event, so the window has nothing to
            // act on.
            if (out.event) event = Event::Connect{std::move(*out.event)};
            return {wrap(std::move(out.task)), std::move(event)};
        },
        msg.value);
}

}  // namespace tavrin_ui::modal
