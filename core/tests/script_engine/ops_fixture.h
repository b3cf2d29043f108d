#pragma once
// A bare runtime with the session ops and the session API script, its op state
// held by the test: queued actions and line operations can be read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/src/ops_runtime.h"

namespace script_engine_test {

using namespace tavrin_core::session;
using namespace tavrin_core::session::runtime;
using namespace tavrin_core::session::runtime::script_engine;
using namespace tavrin_core::session::runtime::script_engine::ops;

struct OpsFixture : tavrin_test::OpsRuntime {
    OpsFixture() : OpsRuntime(SessionId{3}) {
        if (auto failed = start(true)) ADD_FAILURE() << *failed;
    }

    // The completion value as text, or "throws: " and the exception's message.
    std::string eval(const std::string& code) {
        js_runtime::Scope scope(*rt);
        auto value = rt->evaluate("test.js", code);
        if (!value) return "throws: " + value.error().message();
        return js_runtime::to_string(scope.isolate(), scope.context(), *value);
    }

    std::vector<RuntimeAction> actions() {
        std::vector<RuntimeAction> out;
        while (auto action = queue.second.try_recv()) out.push_back(std::move(*action));
        return out;
    }

    std::vector<line_operation::LineOperation> take_pending() { return pending->take(); }

    bool captured() { return rt->op_state().get<Capture>().value; }
    // As the engine does for the run of a trigger fired by the current line.
    void open_line_edits(bool open = true) { rt->op_state().get<LineEditing>().open = open; }
};

}  // namespace script_engine_test
