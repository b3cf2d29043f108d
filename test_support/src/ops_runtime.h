#pragma once
// A bare runtime with the session ops, its op state held here so that queued
// actions and line operations can be read back. Header only: it is built with
// the tests and benchmarks that use it, which link tavrin_core.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/session/channel.h"
#include "core/src/session/runtime/script_engine/ops/extension.h"
#include "core/src/session/runtime/script_engine/session_api.h"
#include "platform/js_runtime/src/runtime.h"

namespace tavrin_test {

struct OpsRuntime {
    using SessionId = tavrin_core::session::SessionId;
    using LineOperation = tavrin_core::session::runtime::line_operation::LineOperation;
    using StyledLine = tavrin_core::session::styled_line::StyledLine;

    SessionId id;
    tavrin_core::session::runtime::script_engine::SharedFunctionTable functions =
        std::make_shared<tavrin_core::session::runtime::script_engine::FunctionTable>();
    std::pair<tavrin_core::session::runtime::ActionSender, tavrin_core::session::runtime::ActionReceiver> queue =
        tavrin_core::session::runtime::action_queue();
    tavrin_core::session::runtime::script_engine::PendingLineOperations pending =
        std::make_shared<tavrin_core::session::runtime::line_operation::PendingOperations>();
    tavrin_core::session::runtime::script_engine::CurrentLineCell current =
        std::make_shared<std::optional<StyledLine>>();
    std::shared_ptr<size_t> counter = std::make_shared<size_t>(0);
    std::unique_ptr<js_runtime::Runtime> rt;

    explicit OpsRuntime(SessionId id) : id(id) {}

    // Makes the runtime with the session ops and, with `with_api`, runs the
    // session API script in it. On a failure, the error's detailed text; `rt`
    // is empty when the runtime itself could not be made.
    std::optional<std::string> start(bool with_api) {
        namespace engine = tavrin_core::session::runtime::script_engine;
        js_runtime::RuntimeOptions options;
        options.extensions.push_back(engine::ops::tavrin_ops_extension(
            engine::ops::OpsState{id, functions, queue.first, pending, current, counter}));
        auto made = js_runtime::Runtime::create(std::move(options));
        if (!made) return made.error().detailed();
        rt = std::move(*made);
        if (!with_api) return std::nullopt;
        auto api = rt->execute_script(engine::kSessionApiScriptName, engine::session_api_script());
        if (!api) return api.error().detailed();
        return std::nullopt;
    }
};

}  // namespace tavrin_test
