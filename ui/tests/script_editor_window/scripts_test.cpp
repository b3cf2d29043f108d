/*
 * Checks loading a server's aliases, hotkeys and triggers from JSON into a folder tree, and saving
 * an edited tree back without losing what the files held. The fixture writes one file per kind,
 * load_script_tree("srv") returns the tree, the errors and a record of what has to be kept, and
 * serialize_scripts takes the tree and that record together. Trees are compared through tree_text,
 * files by their exact text. The save tests follow one order: write the files, load, change the
 * tree in memory, save, then read the disk again. Refused saves are also checked for leaving the
 * files as they were.
 */
#include "ui/src/windows/script_editor_window/scripts.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/src/error.h"
#include "ui/tests/script_editor_window/fixture.h"

namespace fs = std::filesystem;
using namespace tavrin_ui::windows::script_editor_window;
using tavrin_test::read_file;

namespace {

using ScriptFiles = ScriptFilesFixture;

}  // namespace

// Kinds are placed in the order aliases, hotkeys, triggers, which decides who wins a clash: the
// alias 'x' takes the name first, so the hotkey 'x' is reported. An absent package means the root,
// whereas an empty one means a folder whose name is the empty text.
TEST_F(ScriptFiles, LoadingBuildsFoldersFromPackagesAndReportsWhatDoesNotFit) {
    struct Case {
        const char* what;
        std::string aliases, hotkeys, triggers;
        // Expected tree_text output: siblings stand in the map's name order, whatever order the
        // JSON gave them, so an entry with the empty name comes first.
        std::string tree;
        std::vector<std::string> errors;
    };
    // "a//b" splits into "a", "" and "b", so alias 'a' prints as a{{b{a:Alias}}}, the middle brace
    // pair being the unnamed folder. In the last case the text {"t": is cut off after its trailing
    // blank, six characters in, hence the error at column 7.
    const Case cases[] = {
        {"folders from packages, created once",
         R"({"x": {"pattern": "p", "package": "combat"}})",
         "{}",
         R"({"t": {"pattern": "p", "package": "combat/melee"}, "u": {"package": "combat/melee"}, "r": {}})",
         "combat{melee{t:Trigger u:Trigger} x:Alias} r:Trigger",
         {}},
        {"empty path components are folders named by the empty text",
         R"({"a": {"pattern": "p", "package": "a//b"}, "e": {"pattern": "p", "package": ""}})",
         "{}",
         "{}",
         "{e:Alias} a{{b{a:Alias}}}",
         {}},
        {"a path through a script is a load error naming the path so far",
         R"({"a": {"pattern": "p"}})",
         "{}",
         R"({"t": {"package": "a/x"}})",
         "a:Alias",
         {"Failed to load a script which belongs in 'a', which is not a folder"}},
        {"two kinds of one name in one folder: the earlier kind stays in the tree",
         R"({"x": {"pattern": "p"}})",
         R"({"x": {"key": "Enter"}})",
         "{}",
         "x:Alias",
         {"Hotkey 'x' is not shown: its folder already holds an entry of that name. It is kept in its file."}},
        {"a script named like a folder of the same place",
         R"({"a": {"pattern": "p", "package": "k"}})",
         R"({"k": {"key": "Enter"}})",
         "{}",
         "k{a:Alias}",
         {"Hotkey 'k' is not shown: its folder already holds an entry of that name. It is kept in its file."}},
        {"a file that does not parse leaves the other kinds",
         R"({"a": {"pattern": "p"}})",
         R"({"k": {"key": "Enter"}})",
         R"({"t": )",
         "a:Alias k:Hotkey",
         {"Failed to parse triggers.json for server 'srv'\n"
          "parse error at line 1, column 7: syntax error while parsing value - unexpected end of input; expected '[', "
          "'{', or a literal"}},
    };
    for (const Case& c : cases) {
        write_files(c.aliases, c.hotkeys, c.triggers);
        LoadedScripts loaded = load_script_tree("srv");
        EXPECT_EQ(tree_text(loaded.scripts), c.tree) << c.what;
        // The whole list is compared, so an extra error or a changed order fails too.
        EXPECT_EQ(loaded.errors, c.errors) << c.what;
    }
}

// The first line of an error tells the user which file and server are meant, the second carries
// the parser's or the system's own cause. Aliases stay loadable in these cases, which shows that
// one bad file does not empty the tree.
TEST_F(ScriptFiles, AFileThatDoesNotLoadIsNamedFirstWithItsCauseBelow) {
    struct Case {
        const char* what;
        // Damages the triggers file after valid files were written; it receives that file's path.
        std::function<void(const fs::path&)> spoil;
        std::string error;
    };
    // Columns count from 1. In the cut-off text the second line has 23 characters, so the missing
    // brace is reported at column 24; in the next case the 5 is the 16th character. The link loop
    // stands last, so no later write_files call meets the looping link.
    const Case cases[] = {
        {"cut off", [](const fs::path& f) { tavrin_test::write_file(f, "{\n  \"t\": {\"pattern\": \"p\"}"); },
         "Failed to parse triggers.json for server 'srv'\n"
         "parse error at line 2, column 24: syntax error while parsing object - unexpected end of input; expected '}'"},
        {"a member that is no definition",
         [](const fs::path& f) { tavrin_test::write_file(f, R"({"t": {}, "u": 5})"); },
         "Failed to parse triggers.json for server 'srv'\n"
         "invalid type: integer `5`, expected struct TriggerHelper at line 1 column 16"},
        {"a link loop",
         [](const fs::path& f) {
             // The name must be free first: creating a link fails where a file already exists.
             fs::remove(f);
             // The target is the bare file name, resolved in the link's own folder, so the link
             // points at itself and opening it fails with ELOOP, error 40 on Linux.
             fs::create_symlink(f.filename(), f);
         },
         "Failed to read triggers.json for server 'srv'\nToo many levels of symbolic links (os error 40)"},
    };
    for (const Case& c : cases) {
        write_files(R"({"a": {"pattern": "p"}})", "{}", "{}");
        c.spoil(file("triggers"));
        LoadedScripts loaded = load_script_tree("srv");
        EXPECT_EQ(loaded.errors, std::vector<std::string>{c.error}) << c.what;
        EXPECT_EQ(tree_text(loaded.scripts), "a:Alias") << c.what;
    }
}

// The name "a" is used twice on purpose, for a root folder and for an alias inside "f", so a
// removal that ignored the place or the kind of entry would show in the printed tree.
TEST_F(ScriptFiles, LookupAndRemovalByPlace) {
    // A folder "a" at the root, a script "a" inside folder "f", a script "s" at the root.
    write_files(R"({"a": {"pattern": "p", "package": "f"}, "s": {"pattern": "p"}})", "{}",
                R"({"t": {"package": "a/deep"}})");
    const ScriptMap tree = load_script_tree("srv").scripts;
    ASSERT_EQ(tree_text(tree), "a{deep{t:Trigger}} f{a:Alias} s:Alias");
    EXPECT_TRUE(script_exists_recursive(tree, "deep"));  // only a folder's name
    EXPECT_TRUE(script_exists_recursive(tree, "t"));
    EXPECT_FALSE(script_exists_recursive(tree, "nowhere"));

    struct Case {
        // nullopt stands for the root; a text is a path of folder names split at '/'.
        std::optional<std::string> folder;
        std::string name;
        bool removed;
        std::string tree;
    };
    const Case cases[] = {
        {"f", "a", true, "a{deep{t:Trigger}} f{} s:Alias"},                   // not the folder "a" higher up
        {std::nullopt, "a", false, "a{deep{t:Trigger}} f{a:Alias} s:Alias"},  // a folder is never removed
        {std::nullopt, "s", true, "a{deep{t:Trigger}} f{a:Alias}"},
        {"f", "s", false, "a{deep{t:Trigger}} f{a:Alias} s:Alias"},  // not where it lies
        {"a/deep", "t", true, "a{deep{}} f{a:Alias} s:Alias"},
        {"missing/x", "t", false, "a{deep{t:Trigger}} f{a:Alias} s:Alias"},  // and creates nothing
    };
    for (const Case& c : cases) {
        // A fresh copy per case, so that one removal does not show in the next case's tree.
        ScriptMap copy = tree;
        EXPECT_EQ(remove_script(copy, c.folder, c.name), c.removed) << c.name;
        // Checked after a refused removal as well, where the tree must be unchanged. A folder that
        // loses its last script stays, as in f{}.
        EXPECT_EQ(tree_text(copy), c.tree) << c.name;
    }
}

// Members the edit does not touch keep their value, order and spelling, including ones the
// definition does not know, such as "note". The layout is not kept: the writer indents by two
// spaces.
TEST_F(ScriptFiles, SavingChangesOnlyTheEditedMembers) {
    using Edit = std::function<void(TriggerDefinition&)>;
    struct Case {
        std::string triggers_in;
        // Null means save without an edit.
        Edit edit;
        std::string triggers_out;
    };
    // In the second case "pattern" and "patterns" load as one list, a and b; adding x writes a, b,
    // x as "patterns" where the pair stood, while the untouched "anti_pattern" keeps its singular
    // form. An explicit "language": "Plaintext" survives a change of another field, but changing
    // the language from TS to Plaintext drops the member, and the new "script" goes to the end.
    const Case cases[] = {
        // Unchanged: as read, in the writer's layout.
        {R"({"t": {"patterns": ["one"], "package": "f"}})", nullptr,
         "{\n  \"t\": {\n    \"patterns\": [\n      \"one\"\n    ],\n    \"package\": \"f\"\n  }\n}"},
        // A changed field replaces its members where they were.
        {R"({"t": {"pattern": "a", "patterns": ["b"], "anti_pattern": "c"}})",
         [](TriggerDefinition& t) { t.patterns->push_back("x"); },
         "{\n  \"t\": {\n    \"patterns\": [\n      \"a\",\n      \"b\",\n      \"x\"\n    ],\n    \"anti_pattern\": "
         "\"c\"\n  }\n}"},
        {R"({"t": {"note": 1, "patterns": [], "language": "Plaintext", "enabled": true}})",
         [](TriggerDefinition& t) { t.enabled = false; },
         "{\n  \"t\": {\n    \"note\": 1,\n    \"patterns\": [],\n    \"language\": \"Plaintext\",\n    \"enabled\": "
         "false\n  }\n}"},
        {R"({"t": {"raw_patterns": ["r"], "language": "TS", "x": {"y": [1.5, null, -2]}, "prompt": true}})",
         [](TriggerDefinition& t) {
             t.language = ScriptLang::Plaintext;
             t.script = "s";
         },
         "{\n  \"t\": {\n    \"raw_patterns\": [\n      \"r\"\n    ],\n    \"x\": {\n      \"y\": [\n        1.5,\n    "
         "    null,\n"
         "        -2\n      ]\n    },\n    \"prompt\": true,\n    \"script\": \"s\"\n  }\n}"},
    };
    for (const Case& c : cases) {
        write_files(R"({"a": {"note": "kept", "pattern": "p", "package": "f"}})",
                    R"({"k": {"key": "Enter", "modifiers": ["ctrl"]}})", c.triggers_in);
        LoadedScripts loaded = load_script_tree("srv");
        // Looks for 't' at the root, so a case with an edit must not give it a package. The first
        // case does, and has no edit.
        if (c.edit) c.edit(std::get<Script::Trigger>(loaded.scripts.at("t").value).definition);
        ASSERT_TRUE(serialize_scripts("srv", loaded.scripts, loaded.kept)) << c.triggers_in;
        EXPECT_EQ(read_file(file("triggers")), c.triggers_out);
        // Aliases and hotkeys were not edited, yet they are laid out anew with the same content.
        EXPECT_EQ(read_file(file("aliases")),
                  "{\n  \"a\": {\n    \"note\": \"kept\",\n    \"pattern\": \"p\",\n    \"package\": \"f\"\n  }\n}");
        EXPECT_EQ(read_file(file("hotkeys")),
                  "{\n  \"k\": {\n    \"key\": \"Enter\",\n    \"modifiers\": [\n      \"ctrl\"\n    ]\n  }\n}");
    }

    // A definition not read from a file is written whole, in the writer's forms.
    LoadedScripts loaded = load_script_tree("srv");
    // The files now hold what the loop's last case saved, so the new entries join existing ones
    // and are searched for as fragments.
    loaded.scripts.emplace("n", Script{Script::Trigger{{.patterns = {{"one"}}, .enabled = false}}});
    loaded.scripts.emplace("b", Script{Script::Alias{{.pattern = "q"}}});
    ASSERT_TRUE(serialize_scripts("srv", loaded.scripts, loaded.kept));
    // A new trigger's single pattern is written as "pattern", not as a list, and fields at their
    // defaults are left out; "enabled" appears because it is false.
    EXPECT_NE(read_file(file("triggers")).find("\"n\": {\n    \"pattern\": \"one\",\n    \"enabled\": false\n  }"),
              std::string::npos);
    // A new alias differs from a trigger here: package, enabled and language are written even when
    // they are null or at their defaults.
    EXPECT_NE(read_file(file("aliases"))
                  .find("\"b\": {\n    \"pattern\": \"q\",\n    \"package\": null,\n    \"enabled\": true,\n"
                        "    \"language\": \"Plaintext\"\n  }"),
              std::string::npos);
}

// Hotkeys are empty and unedited, but their missing folder still stops the whole save. Both the
// alias and the trigger are edited, so either file would differ if it had been written before the
// check.
TEST_F(ScriptFiles, AMissingFolderFailsTheSaveBeforeAnyFileIsWritten) {
    const std::string aliases = R"({"a": {"pattern": "p"}})";
    write_files(aliases, "{}", R"({"t": {"pattern": "old"}})");
    LoadedScripts loaded = load_script_tree("srv");
    std::get<Script::Alias>(loaded.scripts.at("a").value).definition.pattern = "new";
    std::get<Script::Trigger>(loaded.scripts.at("t").value).definition.patterns = {{"new"}};
    fs::path hotkeys_dir = home_.data_folder() / "srv" / "hotkeys";
    fs::remove_all(hotkeys_dir);

    auto saved = serialize_scripts("srv", loaded.scripts, loaded.kept);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Failed to save hotkeys: Hotkeys directory not found for server 'srv': " +
                                         tavrin_core::path_quoted(hotkeys_dir));
    EXPECT_FALSE(saved.error().files_changed);
    EXPECT_EQ(read_file(file("aliases")), aliases);
    // The one-line text is not the writer's layout, so even a rewrite with unchanged content would
    // be noticed.
    EXPECT_EQ(read_file(file("triggers")), R"({"t": {"pattern": "old"}})");
    // The save does not create the missing folder either.
    EXPECT_FALSE(fs::exists(hotkeys_dir));
}

TEST_F(ScriptFiles, DefinitionsOutsideTheTreeSurviveASave) {
    const std::string triggers = R"({"deep": {"pattern": "d", "package": "a/x"}, "a": {"pattern": "same"}})";
    write_files(R"({"a": {"pattern": "p"}})", R"({"k": {"key": "Enter", "package": "a"}})", triggers);
    LoadedScripts loaded = load_script_tree("srv");
    ASSERT_EQ(tree_text(loaded.scripts), "a:Alias");
    // Alias 'a' holds the root name, so three definitions fall outside: hotkey 'k' in "a", trigger
    // 'deep' in "a/x", and the trigger also named 'a'.
    ASSERT_EQ(loaded.errors.size(), 3u);
    EXPECT_TRUE(loaded.kept.holds_name("deep"));
    EXPECT_TRUE(loaded.kept.holds_name("k"));

    // A second name for the same file on disk: writing in place would change the text seen through
    // it, while putting a new file under the old name leaves it with the old text.
    fs::create_hard_link(file("aliases"), home_.home() / "old-aliases");
    ASSERT_TRUE(serialize_scripts("srv", loaded.scripts, loaded.kept));
    LoadedScripts reloaded = load_script_tree("srv");
    // Reloading gives an equal record and an equal tree, so the definitions that were not shown
    // came through the save.
    EXPECT_EQ(reloaded.kept, loaded.kept);
    EXPECT_EQ(reloaded.scripts, loaded.scripts);
    // Replaced by a new file, not rewritten in place.
    EXPECT_EQ(read_file(home_.home() / "old-aliases"), R"({"a": {"pattern": "p"}})");
}

TEST_F(ScriptFiles, AFileThatFailedToLoadIsNeverOverwritten) {
    const std::string broken = R"({"t": {"patterns": "not a list"}})";
    write_files(R"({"a": {"pattern": "p"}})", "{}", broken);
    LoadedScripts loaded = load_script_tree("srv");
    // This mark, set because "patterns" is a text and not a list, makes later saves leave the file
    // out or refuse.
    ASSERT_TRUE(loaded.kept.triggers.unreadable);

    // Saving other kinds writes them and leaves the unreadable file alone.
    std::get<Script::Alias>(loaded.scripts.at("a").value).definition.pattern = "changed";
    ASSERT_TRUE(serialize_scripts("srv", loaded.scripts, loaded.kept));
    EXPECT_NE(read_file(file("aliases")).find("changed"), std::string::npos);
    EXPECT_EQ(read_file(file("triggers")), broken);

    // A trigger added to the tree cannot be written: the save says so and
    // writes nothing, and the broken file keeps what it holds.
    const std::string aliases = read_file(file("aliases"));
    loaded.scripts.emplace("n", Script{Script::Trigger{}});
    // The alias could be written by itself, so its absence from the file shows that the refusal
    // covers all kinds.
    loaded.scripts.emplace("b", Script{Script::Alias{{.pattern = "b"}}});
    auto saved = serialize_scripts("srv", loaded.scripts, loaded.kept);
    ASSERT_FALSE(saved);
    EXPECT_EQ(
        saved.error().message,
        "Failed to save triggers: triggers.json could not be read when the editor opened, so it is left as it is");
    EXPECT_EQ(read_file(file("aliases")), aliases);
    EXPECT_EQ(read_file(file("triggers")), broken);
}

// Unlike an unreadable file, a file with a repeated name does load, and it blocks even a save that
// changes another kind.
TEST_F(ScriptFiles, AFileThatGivesANameTwiceIsNamedAtLoadAndNeverOverwritten) {
    const std::string triggers =
        "{\n  \"dup\": {\"pattern\": \"first\", \"note\": \"kept\"},\n  \"t\": {},\n  \"dup\": {\"pattern\": "
        "\"second\"}\n}";
    write_files(R"({"a": {"pattern": "p"}})", "{}", triggers);
    LoadedScripts loaded = load_script_tree("srv");
    EXPECT_EQ(loaded.errors, std::vector<std::string>{"triggers.json for server 'srv' gives the name 'dup' twice, at "
                                                      "line 2 column 7 and line 4 column 7; the last one is used"});
    ASSERT_EQ(tree_text(loaded.scripts), "a:Alias dup:Trigger t:Trigger");
    // The tree holds the second definition alone; the first, with its "note", exists nowhere but
    // in the file, and a rewrite would lose it.
    EXPECT_EQ(std::get<Script::Trigger>(loaded.scripts.at("dup").value).definition.patterns,
              std::vector<std::string>{"second"});

    // Any save is refused with the reason, and no file changes.
    std::get<Script::Alias>(loaded.scripts.at("a").value).definition.pattern = "changed";
    const std::string aliases = read_file(file("aliases"));
    // Just the alias was edited, yet the error names the triggers.
    auto saved = serialize_scripts("srv", loaded.scripts, loaded.kept);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message,
              "Failed to save triggers: triggers.json gives the name 'dup' more than once and a save would keep only "
              "one definition of it, so it is left as it is");
    EXPECT_FALSE(saved.error().files_changed);
    EXPECT_EQ(read_file(file("triggers")), triggers);
    EXPECT_EQ(read_file(file("aliases")), aliases);
}
