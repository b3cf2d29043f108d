#pragma once
// A real runtime with the map ops and the mapper module, over a map store that
// talks to the cloud map stand-in (or without a map store).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/src/session/runtime/script_engine/mapper/extension.h"
#include "map/src/backends/cloud.h"
#include "map/src/mapper.h"
#include "platform/js_runtime/tests/runtime_fixture.h"
#include "test_support/src/cloud_map_standin.h"

namespace tavrin_mapper_test {

using tavrin_map::mapper::Mapper;

class MapperScripts {
public:
    explicit MapperScripts(bool with_store = true) {
        if (with_store) {
            mapper.emplace(std::make_shared<tavrin_map::backends::cloud::CloudMapper>(standin.base_url(), "test-key"));
            EXPECT_TRUE((*mapper)->load_all_areas());
        }
        js_runtime::RuntimeOptions options;
        options.extensions.push_back(
            tavrin_core::session::runtime::script_engine::mapper::tavrin_mapper_extension(mapper));
        runtime = js_runtime_test::make_runtime(std::move(options));
    }

    // The completion value of `code` as text, or "throws: " and the exception.
    std::string eval(const std::string& code) { return js_runtime_test::eval(*runtime, code); }

    // Awaits the value of the expression `code` (run inside an async function
    // where `await` may be used): its text, or "rejects: " and the error.
    std::string await(const std::string& code) {
        eval("globalThis.__done = false; (async () => { try { globalThis.__out = String(await (" + code +
             ")); } catch (e) { globalThis.__out = 'rejects: ' + e; } globalThis.__done = true; })()");
        auto finished = runtime->run_event_loop([&] { return eval("__done") == "true"; },
                                                std::chrono::steady_clock::now() + std::chrono::seconds(30));
        if (!finished || !*finished) return "did not settle";
        return eval("__out");
    }

    tavrin_test::CloudMapStandin standin;
    std::optional<Mapper> mapper;
    std::unique_ptr<js_runtime::Runtime> runtime;
};

}  // namespace tavrin_mapper_test
