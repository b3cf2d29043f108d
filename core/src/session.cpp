/*
 * Builds a session's parameters and runs the stream through which its events are read. spawn puts
 * both ends of the event channel into a SessionStream; the first next or try_next calls start,
 * which hands the sending end to the Runtime and keeps an action sender for stop. From then on
 * events flow from the runtime to rx_, and the only action sent back from here is Shutdown. mutex_
 * guards the two flags and both senders, so start and stop cannot overlap.
 */
#include "core/src/session.h"

#include "core/src/models/profile.h"
#include "core/src/session/channel.h"
#include "core/src/session/runtime.h"
#include "core/src/session/runtime/held_output.h"
#include "map/src/backends/cloud.h"
#include "map/src/mapper.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session {

namespace {
constexpr const char* kTarget = "tavrin_core::session";
}

std::shared_ptr<const SessionParams> session_params(SessionId session_id, std::string server_name,
                                                    std::string profile_name,
                                                    const models::settings::Settings& settings,
                                                    jsx_widgets::widget::JsxRoot jsx_root) {
    // Must come before the names are moved from below. A profile that fails to load only leaves
    // the caption empty.
    auto profile = models::profile::load_profile(server_name, profile_name);
    auto params = std::make_shared<SessionParams>();
    params->server_name = make_shared_string(std::move(server_name));
    params->profile_name = make_shared_string(std::move(profile_name));
    params->caption = make_shared_string(profile ? profile->config.caption : std::string());
    params->jsx_root = std::move(jsx_root);
    if (settings.api_key)
        params->mapper = std::make_shared<const tavrin_map::mapper::Mapper>(
            std::make_shared<tavrin_map::backends::cloud::CloudMapper>(tavrin_map::backends::cloud::kServiceBaseUrl,
                                                                       *settings.api_key));
    params->session_id = session_id;
    return params;
}

std::optional<tavrin_map::mapper::MapReader> SessionParams::map_reader() const {
    if (!mapper) return std::nullopt;
    return mapper->reader();
}

std::unique_ptr<SessionStream> spawn(std::shared_ptr<const SessionParams> params) {
    auto [tx, rx] = event_channel();
    return std::unique_ptr<SessionStream>(new SessionStream(std::move(params), std::move(tx), std::move(rx)));
}

SessionStream::SessionStream(std::shared_ptr<const SessionParams> params, EventSender tx, EventReceiver rx)
    : params_(std::move(params)), startup_tx_(std::make_unique<EventSender>(std::move(tx))), rx_(std::move(rx)) {}

SessionStream::~SessionStream() {
    stop();
}

void SessionStream::start() {
    const SessionParams& p = *params_;
    auto loading = std::make_shared<std::vector<BufferUpdate>>();
    loading->emplace_back(BufferUpdate::Append{styled_line::StyledLine::from_echo_str("Loading session...")});
    // Sent before the runtime exists, so this line comes ahead of the session's own events. A
    // failure is logged and the start goes on.
    if (auto sent = startup_tx_->try_send(TaggedSessionEvent{p.session_id, SessionEvent::UpdateBuffer{loading}}); !sent)
        TLOG_ERROR(kTarget, "Failed to show the loading line: {}", sent.error().message());
    auto runtime = runtime::Runtime::start(
        p.server_name, p.profile_name, p.caption, p.jsx_root, p.mapper ? std::optional(*p.mapper) : std::nullopt,
        *startup_tx_, p.session_id, p.script_limits, p.line_end_wait.value_or(runtime::HeldOutput::kLineEndWait));
    shutdown_tx_.emplace(runtime->action_tx);
    // The stream must not keep a sender of its own: the channel would stay open after the session
    // ended, and next would wait forever.
    startup_tx_.reset();
}

bool SessionStream::ensure_started() {
    std::lock_guard lock(mutex_);
    if (!started_ && !stopped_) {
        started_ = true;
        start();
    }
    // Still true after a stop that followed the start, so the events left in the channel can be
    // read to the end.
    return started_;
}

std::optional<TaggedSessionEvent> SessionStream::next() {
    if (!ensure_started()) return std::nullopt;
    // The lock is already released here; held during this blocking wait, it would keep stop from
    // getting through to end the session.
    return rx_.recv();
}

std::optional<TaggedSessionEvent> SessionStream::try_next() {
    if (!ensure_started()) return std::nullopt;
    return rx_.try_recv();
}

bool SessionStream::finished() const {
    std::lock_guard lock(mutex_);
    if (!started_) return stopped_;
    return rx_.finished();
}

void SessionStream::set_wake(std::function<void()> wake) {
    rx_.set_wake(std::move(wake));
}

void SessionStream::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    startup_tx_.reset();
    // Sent at most once: a second call, such as the destructor's after an explicit stop, finds
    // shutdown_tx_ empty. The result is dropped, as there is nothing more to do for a session that
    // cannot be reached.
    if (shutdown_tx_) (void)shutdown_tx_->send(runtime::RuntimeAction::Shutdown{});
    shutdown_tx_.reset();
}

}  // namespace tavrin_core::session
