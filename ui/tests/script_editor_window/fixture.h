#pragma once
// What the automation editor's tests share: a server "srv" under a temporary
// HOME with its three automation files, and a compact printed form of a tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/src/models/server.h"
#include "test_support/src/temp_home.h"
#include "ui/src/windows/script_editor_window/scripts.h"

namespace tavrin_ui::windows::script_editor_window {

class ScriptFilesFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tavrin_core::models::server::create_server("srv", {"h", 1})); }

    // <data folder>/srv/<kind>/<kind>.json
    std::filesystem::path file(const std::string& kind) const {
        return home_.data_folder() / "srv" / kind / (kind + ".json");
    }
    void write_files(const std::string& aliases, const std::string& hotkeys, const std::string& triggers) {
        tavrin_test::write_file(file("aliases"), aliases);
        tavrin_test::write_file(file("hotkeys"), hotkeys);
        tavrin_test::write_file(file("triggers"), triggers);
    }

    tavrin_test::TempHome home_;
};

// "combat{melee{t:Trigger} x:Alias} r:Trigger"

inline std::string tree_text(const ScriptMap& map) {
    std::string out;
    for (const auto& [name, script] : map) {
        if (!out.empty()) out += ' ';
        out += name;
        if (const auto* folder = std::get_if<Script::Folder>(&script.value))
            out += '{' + tree_text(folder->children) + '}';
        else
            out += ':' + std::string(script.kind_name());
    }
    return out;
}

}  // namespace tavrin_ui::windows::script_editor_window
