/*
 * Checks how alias, hotkey and trigger definitions travel between maps in memory and the JSON file
 * each kind has in a server's folder. The fixture creates a server in a temporary home, and the
 * tests then either save a map and compare the exact text written, or write a text by hand and
 * read it back. Both directions take a format object that selects the kind. Reading fails with an
 * error that carries causes, while saving fails with one flat string, so the two are compared
 * differently. The later tests cover malformed input, absent folders, replacement of an existing
 * file and server names that would leave the data folder.
 */
#include <gtest/gtest.h>

#include "core/src/models/aliases.h"
#include "core/src/models/hotkeys.h"
#include "core/src/models/server.h"
#include "core/src/models/triggers.h"
#include "test_support/src/definition_files.h"
#include "test_support/src/temp_home.h"

namespace fs = std::filesystem;
using tavrin_core::path_quoted;
using tavrin_core::models::ScriptLang;
using tavrin_core::models::aliases::AliasDefinition;
using tavrin_core::models::hotkeys::HotkeyDefinition;
using tavrin_core::models::triggers::TriggerDefinition;
using tavrin_test::read_file;
using tavrin_test::TempHome;
using tavrin_test::write_file;
using Patterns = std::optional<std::vector<std::string>>;

namespace {

class DefinitionFiles : public testing::Test {
protected:
    // The home_ member is constructed before SetUp runs, so the server is created inside the
    // temporary home. Creating it also makes the folder for each kind, which saving relies on
    // because it does not make folders itself.
    void SetUp() override { ASSERT_TRUE(tavrin_core::models::server::create_server("srv", {"h", 1})); }
    // The kind names both the folder and the file, so "aliases" gives srv/aliases/aliases.json
    // under the data folder.
    fs::path file(const std::string& kind) const { return home_.data_folder() / "srv" / kind / (kind + ".json"); }
    TempHome home_;
};

}  // namespace

TEST_F(DefinitionFiles, AliasesRoundTrip) {
    // The map has no order of its own, and "b" is listed first on purpose: the expected text has
    // "a" first, which shows that saving sorts by name and gives the same file for the same
    // definitions.
    std::unordered_map<std::string, AliasDefinition> aliases = {
        {"b", AliasDefinition{"^go (\\w+)$", "walk $1", "travel/roads", false, ScriptLang::JS}},
        {"a", AliasDefinition{"^x$", std::nullopt, std::nullopt, true, ScriptLang::Plaintext}},
    };
    ASSERT_TRUE(tavrin_test::save_definitions(tavrin_core::models::aliases::aliases_format(), "srv", aliases));
    // An alias without a script has no "script" key at all, whereas an absent package is still
    // written as null. The other fields are written even when they hold their defaults, and the
    // text ends without a newline.
    EXPECT_EQ(read_file(file("aliases")), R"({
  "a": {
    "pattern": "^x$",
    "package": null,
    "enabled": true,
    "language": "Plaintext"
  },
  "b": {
    "pattern": "^go (\\w+)$",
    "script": "walk $1",
    "package": "travel/roads",
    "enabled": false,
    "language": "JS"
  }
})");
    EXPECT_EQ(tavrin_test::read_definitions(tavrin_core::models::aliases::aliases_format(), "srv").value(), aliases);

    // Reading accepts more forms than saving writes: a null script counts as none, the language
    // may be an object with the variant as its key, and the unknown key "x" is skipped. The absent
    // "enabled" becomes true.
    write_file(file("aliases"), R"({"m": {"pattern": "p", "script": null, "language": {"TS": null}, "x": [1]}})");
    EXPECT_EQ(tavrin_test::read_definitions(tavrin_core::models::aliases::aliases_format(), "srv").value().at("m"),
              (AliasDefinition{"p", std::nullopt, std::nullopt, true, ScriptLang::TS}));
}

TEST_F(DefinitionFiles, HotkeysRoundTripAndDefaults) {
    std::unordered_map<std::string, HotkeyDefinition> hotkeys = {
        {"k", HotkeyDefinition{"Code(F1)", {"CTRL", "SHIFT"}, "look", std::nullopt, ScriptLang::TS, true}},
    };
    ASSERT_TRUE(tavrin_test::save_definitions(tavrin_core::models::hotkeys::hotkeys_format(), "srv", hotkeys));
    // The raw string needs the delimiter j because "Code(F1)" contains a parenthesis followed by a
    // quote, which would end a plain raw string early.
    EXPECT_EQ(read_file(file("hotkeys")), R"j({
  "k": {
    "key": "Code(F1)",
    "modifiers": [
      "CTRL",
      "SHIFT"
    ],
    "script": "look",
    "package": null,
    "language": "TS",
    "enabled": true
  }
})j");
    EXPECT_EQ(tavrin_test::read_definitions(tavrin_core::models::hotkeys::hotkeys_format(), "srv").value(), hotkeys);

    // No modifiers reads as an empty list and is written back as [].
    // A name given more than once: the last definition is loaded, and each such name is named.
    write_file(file("hotkeys"),
               R"j({"k": {"key": "Character(a)"}, "j": {"key": "x"}, "k": {"key": "Character(b)"},
"j": {"key": "y"}, "k": {"key": "Character(b)"}})j");
    std::vector<std::string> duplicates;
    auto loaded = tavrin_core::models::definitions_file::read_kind<HotkeyDefinition>(
                      tavrin_core::models::hotkeys::hotkeys_format(), "srv", duplicates)
                      .value()
                      .definitions;
    EXPECT_EQ(duplicates, (std::vector<std::string>{
                              "hotkeys.json for server 'srv' gives the name 'k' 3 times, at line 1 column 4, line 1 "
                              "column 53 and line 2 column 22; the last one is used",
                              "hotkeys.json for server 'srv' gives the name 'j' twice, at line 1 column 34 and line 2 "
                              "column 3; the last one is used"}));
    // Only "k" is left to save, so the expected text below needs a single entry.
    loaded.erase("j");
    EXPECT_EQ(loaded.at("k"),
              (HotkeyDefinition{"Character(b)", {}, std::nullopt, std::nullopt, ScriptLang::Plaintext, true}));
    ASSERT_TRUE(tavrin_test::save_definitions(tavrin_core::models::hotkeys::hotkeys_format(), "srv", loaded));
    EXPECT_EQ(read_file(file("hotkeys")), R"j({
  "k": {
    "key": "Character(b)",
    "modifiers": [],
    "package": null,
    "language": "Plaintext",
    "enabled": true
  }
})j");
}

TEST_F(DefinitionFiles, TriggerPatternMergeAndWrittenForm) {
    // A trigger may give each of its pattern lists as a single string, as a list, or as both. Null
    // is accepted for either form here, unlike the hotkeys' "modifiers", where null is an error.
    write_file(file("triggers"), R"({
  "both": {"pattern": "x", "patterns": ["y", "z"]},
  "empty_list": {"patterns": [], "raw_pattern": null, "anti_patterns": null},
  "one": {"pattern": "x", "prompt": true},
  "raw": {"raw_pattern": "r", "raw_patterns": [], "anti_pattern": "a", "anti_patterns": ["b"]},
  "full": {"patterns": ["p1", "p2"], "script": "s", "package": "pk", "language": "JS", "enabled": false}
})");
    auto loaded = tavrin_test::read_definitions(tavrin_core::models::triggers::triggers_format(), "srv");
    ASSERT_TRUE(loaded) << loaded.error().detailed();
    const auto& t = *loaded;
    // The single pattern goes in front of the list, so "x" with ["y", "z"] becomes x, y, z. The
    // order matters because the merged list is what gets written back.
    EXPECT_EQ(t.at("both").patterns, (Patterns{{"x", "y", "z"}}));
    EXPECT_EQ(t.at("empty_list"), TriggerDefinition{});
    EXPECT_EQ(t.at("one").patterns, (Patterns{{"x"}}));
    EXPECT_TRUE(t.at("one").prompt);
    EXPECT_EQ(t.at("raw").raw_patterns, (Patterns{{"r"}}));
    EXPECT_EQ(t.at("raw").anti_patterns, (Patterns{{"a", "b"}}));
    EXPECT_EQ(t.at("full"), (TriggerDefinition{Patterns{{"p1", "p2"}}, std::nullopt, std::nullopt, "s", "pk",
                                               ScriptLang::JS, false, false}));

    auto to_save = t;
    // A list that is set but empty differs in memory from one that is not set. The file cannot
    // express that difference, so this entry is written as {} and comes back with no list.
    to_save["set_empty"] = TriggerDefinition{Patterns{std::vector<std::string>{}},
                                             std::nullopt,
                                             std::nullopt,
                                             std::nullopt,
                                             std::nullopt,
                                             ScriptLang::Plaintext,
                                             true,
                                             false};
    ASSERT_TRUE(tavrin_test::save_definitions(tavrin_core::models::triggers::triggers_format(), "srv", to_save));
    // Triggers are written in a shorter form than aliases and hotkeys: fields at their defaults
    // are left out. One pattern goes under the singular key as a string and several go under the
    // plural key as a list, so "both" changes from two keys to one and "raw" loses its empty list.
    EXPECT_EQ(read_file(file("triggers")), R"({
  "both": {
    "patterns": [
      "x",
      "y",
      "z"
    ]
  },
  "empty_list": {},
  "full": {
    "patterns": [
      "p1",
      "p2"
    ],
    "script": "s",
    "package": "pk",
    "language": "JS",
    "enabled": false
  },
  "one": {
    "pattern": "x",
    "prompt": true
  },
  "raw": {
    "raw_pattern": "r",
    "anti_patterns": [
      "a",
      "b"
    ]
  },
  "set_empty": {}
})");
    auto reread = tavrin_test::read_definitions(tavrin_core::models::triggers::triggers_format(), "srv").value();
    to_save["set_empty"].patterns.reset();  // an empty list reads back as none
    EXPECT_EQ(reread, to_save);
}

TEST_F(DefinitionFiles, ParseFailures) {
    struct Case {
        std::string kind;
        std::string text;
        std::string cause;
    };
    // The column is that of the last character of what was refused. In the second case null fills
    // columns 35 to 38, so 38 is reported. A missing field is reported at the closing brace of its
    // record, since only there is it known to be absent, and a duplicate one at the closing quote
    // of the second key.
    const Case cases[] = {
        {"aliases", R"({"a": {"script": "s"}})", "missing field `pattern` at line 1 column 21"},
        {"aliases", R"({"a": {"pattern": "p", "enabled": null}})",
         "invalid type: null, expected a boolean at line 1 column 38"},
        {"aliases", R"({"a": {"pattern": "p", "language": "js"}})",
         "unknown variant `js`, expected one of `Plaintext`, `JS`, `TS` at line 1 column 39"},
        {"aliases", R"({"a": {"pattern": "p", "pattern": "q"}})", "duplicate field `pattern` at line 1 column 32"},
        {"aliases", R"({"a": {"pattern": "p", "language": null}})",
         "invalid type: null, expected enum ScriptLang at line 1 column 39"},
        {"hotkeys", R"({"k": {"key": "a", "modifiers": null}})",
         "invalid type: null, expected a sequence at line 1 column 36"},
        {"hotkeys", R"({"k": {"key": "a", "modifiers": [1]}})",
         "invalid type: integer `1`, expected a string at line 1 column 34"},
        {"triggers", R"({"t": {"patterns": "x"}})",
         "invalid type: string \"x\", expected a sequence at line 1 column 22"},
        {"triggers", R"({"t": {"pattern": ["x"]}})", "invalid type: sequence, expected a string at line 1 column 23"},
        {"triggers", R"({"t": "x"})", "invalid type: string \"x\", expected struct TriggerHelper at line 1 column 9"},
        {"triggers", R"([])", "invalid type: sequence, expected a map at line 1 column 2"},
    };
    // The three formats yield maps of different types, so the kind is chosen by name and each
    // branch is reduced to the error they share. Call it only after writing a text that must fail,
    // as a successful read has no error to take.
    auto load_error = [](const std::string& kind) {
        if (kind == "aliases")
            return tavrin_test::read_definitions(tavrin_core::models::aliases::aliases_format(), "srv").error();
        if (kind == "hotkeys")
            return tavrin_test::read_definitions(tavrin_core::models::hotkeys::hotkeys_format(), "srv").error();
        return tavrin_test::read_definitions(tavrin_core::models::triggers::triggers_format(), "srv").error();
    };
    for (const Case& c : cases) {
        write_file(file(c.kind), c.text);
        auto error = load_error(c.kind);
        // The outer message names only the kind and the server; the position is in the single
        // cause beneath it.
        EXPECT_EQ(error.message(), "Failed to parse " + c.kind + ".json for server 'srv'") << c.text;
        EXPECT_EQ(error.causes(), std::vector<std::string>{c.cause}) << c.text;
    }
    for (std::string kind : {"aliases", "hotkeys", "triggers"}) {
        write_file(file(kind), "");  // a zero-byte file is not an empty map
        EXPECT_EQ(load_error(kind).message(), "Failed to parse " + kind + ".json for server 'srv'");
        // A complete value followed by anything but white space is refused, even if the rest would
        // be valid alone.
        write_file(file(kind), "{} {}");
        EXPECT_EQ(load_error(kind).message(), "Failed to parse " + kind + ".json for server 'srv'");
        // The byte 0xff can't occur in UTF-8. Such a file is refused while being read, before
        // parsing, so the message says "read" instead of "parse".
        write_file(file(kind), "{\"\xff\": 1}");
        EXPECT_EQ(load_error(kind).message(), "Failed to read " + kind + ".json for server 'srv'");
    }
}

TEST_F(DefinitionFiles, MissingFilesAndFolders) {
    fs::path triggers_dir = home_.data_folder() / "srv" / "triggers";
    fs::remove_all(triggers_dir);
    EXPECT_TRUE(tavrin_test::read_definitions(tavrin_core::models::triggers::triggers_format(), "srv").value().empty());
    // Reading treats an absent folder or server as having no definitions, and must not create
    // anything as a side effect.
    EXPECT_TRUE(tavrin_test::read_definitions(tavrin_core::models::aliases::aliases_format(), "no-such-server")
                    .value()
                    .empty());
    EXPECT_FALSE(fs::exists(home_.data_folder() / "no-such-server"));

    // Saving is stricter than reading: without the kind's folder it fails, so a save can't bring
    // back a server folder that has been removed.
    auto saved = tavrin_test::save_definitions(tavrin_core::models::triggers::triggers_format(), "srv",
                                               {{"t", TriggerDefinition{}}});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(),
              "Failed to save triggers: Triggers directory not found for server 'srv': " + path_quoted(triggers_dir));
    EXPECT_EQ(tavrin_test::save_definitions(tavrin_core::models::aliases::aliases_format(), "none", {}).error(),
              "Failed to save aliases: Aliases directory not found for server 'none': " +
                  path_quoted(home_.data_folder() / "none" / "aliases"));
    EXPECT_EQ(tavrin_test::save_definitions(tavrin_core::models::hotkeys::hotkeys_format(), "none", {}).error(),
              "Failed to save hotkeys: Hotkeys directory not found for server 'none': " +
                  path_quoted(home_.data_folder() / "none" / "hotkeys"));
    // An empty map still writes a file, and its text "{}" is one that reads back, unlike a
    // zero-byte file.
    ASSERT_TRUE(tavrin_test::save_definitions(tavrin_core::models::aliases::aliases_format(), "srv", {}));
    EXPECT_EQ(read_file(file("aliases")), "{}");
}

TEST_F(DefinitionFiles, SavesReplaceTheFileWholeAndRefuseEscapingNames) {
    ASSERT_TRUE(tavrin_test::save_definitions(tavrin_core::models::hotkeys::hotkeys_format(), "srv",
                                              {{"old", HotkeyDefinition{.key = "a"}}}));
    std::string old_text = read_file(file("hotkeys"));
    // The second name stays attached to the old file's contents. If saving wrote into the existing
    // file, the link would show the new text; that it keeps the old one proves a new file was put
    // in its place.
    fs::create_hard_link(file("hotkeys"), home_.home() / "old-link");
    ASSERT_TRUE(tavrin_test::save_definitions(tavrin_core::models::hotkeys::hotkeys_format(), "srv",
                                              {{"new", HotkeyDefinition{.key = "b"}}}));
    EXPECT_EQ(read_file(home_.home() / "old-link"), old_text);
    EXPECT_NE(read_file(file("hotkeys")).find("\"new\""), std::string::npos);

    // A file that cannot be read is not replaced, and no temporary file is left.
    fs::create_directories(file("triggers") / "blocker");
    auto failed = tavrin_test::save_definitions(tavrin_core::models::triggers::triggers_format(), "srv", {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Failed to read triggers.json for server 'srv': Is a directory (os error 21)");
    // The one entry left is the folder that stands where triggers.json would be.
    EXPECT_EQ(std::distance(fs::directory_iterator(file("triggers").parent_path()), fs::directory_iterator()), 1);

    // Server names that would leave the data folder.
    fs::create_directories(home_.home() / "Documents" / "aliases");
    // The data folder lies in Documents, so the name ".." would lead to exactly this file. Without
    // the name check the read below would succeed and the save would replace it with "{}".
    write_file(home_.home() / "Documents" / "aliases" / "aliases.json", R"({"outside": {"pattern": "p"}})");
    for (std::string bad : {"..", ".", "", "srv/.."}) {
        std::string expected = "Invalid server name: " + path_quoted(bad) +
                               ". A name cannot be empty, \".\" or \"..\", or contain \"/\" or NUL.";
        EXPECT_EQ(tavrin_test::read_definitions(tavrin_core::models::aliases::aliases_format(), bad).error().message(),
                  expected);
        EXPECT_EQ(tavrin_test::save_definitions(tavrin_core::models::aliases::aliases_format(), bad, {}).error(),
                  expected);
    }
    EXPECT_EQ(read_file(home_.home() / "Documents" / "aliases" / "aliases.json"), R"({"outside": {"pattern": "p"}})");
}
