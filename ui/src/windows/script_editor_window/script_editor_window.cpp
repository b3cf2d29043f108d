#include "ui/src/windows/script_editor_window/script_editor_window.h"

#include <fmt/format.h>

#include <type_traits>

#include "core/src/models/names.h"

namespace tavrin_ui::windows::script_editor_window {

namespace {

namespace hk = helpers::hotkeys;
using Patterns = std::optional<std::vector<std::string>>;
using Msg = Message;

Pane::Editor* editor_form(Pane& pane) {
    return std::get_if<Pane::Editor>(&pane.value);
}

TriggerDefinition* edited_trigger(Pane& pane) {
    Pane::Editor* form = editor_form(pane);
    if (!form) return nullptr;
    auto* trigger = std::get_if<Script::Trigger>(&form->script.value);
    return trigger ? &trigger->definition : nullptr;
}

// The language field of the edited alias, hotkey or trigger.
ScriptLang* edited_language(Pane& pane) {
    Pane::Editor* form = editor_form(pane);
    if (!form) return nullptr;
    return std::visit(
        []<class Node>(Node& node) -> ScriptLang* {
            if constexpr (std::is_same_v<Node, Script::Folder>)
                return nullptr;
            else
                return &node.definition.language;
        },
        form->script.value);
}

// The body a definition has, as the code editor shows it.
std::string body_of(const Script& script) {
    return std::visit(
        []<class Node>(const Node& node) -> std::string {
            if constexpr (std::is_same_v<Node, Script::Folder>)
                return {};
            else
                return node.definition.script.value_or("");
        },
        script.value);
}

template <class M, class... Ts>
constexpr bool is_one_of = (std::is_same_v<M, Ts> || ...);

template <class M>
constexpr bool adds_pattern =
    is_one_of<M, Msg::AddTriggerPattern, Msg::AddTriggerAntiPattern, Msg::AddTriggerRawPattern>;
template <class M>
constexpr bool removes_pattern =
    is_one_of<M, Msg::RemoveTriggerPattern, Msg::RemoveTriggerAntiPattern, Msg::RemoveTriggerRawPattern>;
template <class M>
constexpr bool sets_pattern =
    is_one_of<M, Msg::SetTriggerPatternAt, Msg::SetTriggerAntiPatternAt, Msg::SetTriggerRawPatternAt>;

// Which of a trigger's three pattern lists a message edits.
template <class M>
constexpr Patterns TriggerDefinition::*pattern_list() {
    if constexpr (is_one_of<M, Msg::AddTriggerPattern, Msg::RemoveTriggerPattern, Msg::SetTriggerPatternAt>)
        return &TriggerDefinition::patterns;
    else if constexpr (is_one_of<M, Msg::AddTriggerAntiPattern, Msg::RemoveTriggerAntiPattern,
                                 Msg::SetTriggerAntiPatternAt>)
        return &TriggerDefinition::anti_patterns;
    else
        return &TriggerDefinition::raw_patterns;
}

// The edited trigger's list that message M addresses; null outside a trigger form.
template <class M>
Patterns* edited_pattern_list(Pane& pane) {
    TriggerDefinition* trigger = edited_trigger(pane);
    return trigger ? &(trigger->*pattern_list<M>()) : nullptr;
}

// Leaves out the empty rows of a trigger's pattern lists (an empty pattern
// matches every line). The error of a definition left with nothing to match.
std::optional<std::string> drop_empty_patterns(Script& script) {
    if (auto* alias = std::get_if<Script::Alias>(&script.value))
        return alias->definition.pattern.empty() ? std::optional<std::string>("Pattern cannot be empty") : std::nullopt;
    auto* trigger = std::get_if<Script::Trigger>(&script.value);
    if (!trigger) return std::nullopt;
    TriggerDefinition& definition = trigger->definition;
    for (Patterns* list : {&definition.patterns, &definition.raw_patterns, &definition.anti_patterns}) {
        if (!*list) continue;
        std::erase(**list, std::string());
        if ((*list)->empty()) list->reset();
    }
    if (!definition.patterns && !definition.raw_patterns) return "A trigger needs at least one pattern or raw pattern";
    return std::nullopt;
}

// Makes the change a request asks for in `tree` (a copy of the tree as the
// request finds it), checking the name against that tree. The error text when
// it cannot be made.
std::optional<std::string> apply_request(ScriptMap& tree, const KeptDefinitions& kept, WriteRequest& request) {
    if (auto* del = std::get_if<WriteRequest::Delete>(&request.value)) {
        if (!remove_script(tree, del->folder, del->name)) return "it is no longer in the tree";
        return std::nullopt;
    }
    auto& save = std::get<WriteRequest::Save>(request.value);
    const bool keeps_own_name = save.stored_name == save.name;
    if (!keeps_own_name && (script_exists_recursive(tree, save.name) || kept.holds_name(save.name)))
        return "Name already in use";
    const std::optional<std::string> folder_name = save.script.folder_name();
    auto folder = upsert_script_folder(tree, folder_name);
    if (!folder) return "Failed to organize script into folder: " + folder.error();
    if (save.stored_name && !keeps_own_name) remove_script(tree, folder_name, *save.stored_name);
    (*folder)->insert_or_assign(save.name, save.script);
    return std::nullopt;
}

// What a write did: the files, and the next version of the tree.
Message written_on_tree_thread(Message::ScriptsSaved done) {
    ScriptMap next = done.scripts->scripts;
    if (auto refused = apply_request(next, done.kept, done.request)) {
        done.failure = SaveFailure{std::move(*refused)};
        done.refused = true;
        return Message{std::move(done)};
    }
    if (auto saved = serialize_scripts(*done.server, next, done.kept); !saved) {
        // Some files hold what this save wrote: read what they hold now.
        if (saved.error().files_changed) {
            LoadedScripts reloaded = load_script_tree(*done.server);
            done.scripts = make_tree(std::move(reloaded.scripts));
            done.kept = std::move(reloaded.kept);
            done.reloaded = true;
        }
        done.failure = std::move(saved.error());
        return Message{std::move(done)};
    }
    std::optional<std::pair<std::optional<std::string>, std::string>> touched;
    if (const auto* save = std::get_if<WriteRequest::Save>(&done.request.value))
        touched.emplace(save->script.folder_name(), save->name);
    done.scripts = derive_tree(*done.scripts, std::move(next), touched);
    return Message{std::move(done)};
}

}  // namespace

const std::string& WriteRequest::name() const {
    return std::visit([](const auto& request) -> const std::string& { return request.name; }, value);
}

std::pair<ScriptEditorWindow, gui::Task<Message>> ScriptEditorWindow::create(tavrin_core::SharedString server_name) {
    ScriptEditorWindow window(server_name);
    // Read, and numbered for the view, on the tree thread: a large set takes long
    // enough that the UI thread, and with it every session's window, would stall.
    auto task = gui::Task<Message>::perform([server_name] {
        return on_tree_thread([&] {
            LoadedScripts loaded = load_script_tree(*server_name);
            return Message{Message::ScriptsLoaded{make_tree(std::move(loaded.scripts)),
                                                  tavrin_core::make_shared_string_list(std::move(loaded.errors)),
                                                  std::move(loaded.kept)}};
        });
    });
    return {std::move(window), std::move(task)};
}

std::vector<MaybePhysicalKey> ScriptEditorWindow::hotkey_definition_to_maybe_physical_keys(
    const HotkeyDefinition& definition) {
    std::vector<MaybePhysicalKey> keys;
    for (const std::string& modifier : definition.modifiers) {
        // The modifier's named key, read from its key text ("Control").
        std::string_view named;
        if (modifier == hk::MODIFIER_ALT)
            named = "Alt";
        else if (modifier == hk::MODIFIER_CTRL)
            named = "Control";
        else if (modifier == hk::MODIFIER_SHIFT)
            named = "Shift";
        else if (modifier == hk::MODIFIER_SUPER)
            named = "Super";
        if (!named.empty()) keys.push_back(hk::hotkey_to_maybe_physical_key(named));
    }
    keys.push_back(hk::hotkey_to_maybe_physical_key(definition.key));
    return keys;
}

void ScriptEditorWindow::open_new(Script script) {
    // The new form stands for no row of the tree.
    selected.reset();
    replace_content({});
    // Built in place: a moved temporary form trips GCC 12's uninitialised-use warning.
    Pane::Editor& form = pane.value.emplace<Pane::Editor>();
    form.script = std::move(script);
    form.id = next_form();
}

void ScriptEditorWindow::replace_content(std::string text) {
    content.text = std::move(text);
    ++content.revision;
}

void ScriptEditorWindow::show_errors(std::vector<std::string> errors) {
    pane.value = Pane::Errors{tavrin_core::make_shared_string_list(std::move(errors))};
}

// What a name must be whatever the tree holds; whether it is free is checked
// against the tree the save is made on (`apply_request`). A definition keeps the
// name it has: scripts and hand-written files may give names this editor would
// not (`my_alias`), and only a name typed here is held to its rule.
std::optional<std::string> ScriptEditorWindow::check_name(const Pane::Editor& form) const {
    const std::string name = form.name.value_or("");
    if (form.mode == EditMode::Edit && form.stored_name == name) return std::nullopt;
    if (name.empty()) return "Name cannot be empty";
    if (!tavrin_core::models::names::is_letters_and_numbers(name))
        return "Name can only contain alphanumeric characters";
    return std::nullopt;
}

ScriptEditorWindow::Update ScriptEditorWindow::save_script() {
    Pane::Editor* form = editor_form(pane);
    if (!form) {
        show_errors({"Save called on invalid pane"});
        return {};
    }
    form->name_error = check_name(*form);
    if (form->name_error) return {};
    const std::string name = form->name.value_or("");

    Script stored = form->script;
    if (auto* hotkey = std::get_if<Script::Hotkey>(&stored.value); hotkey && keys_recorded && !recorded_keys.empty())
        hk::set_key_and_modifiers_from_maybe_physical(hotkey->definition, recorded_keys);
    std::visit(
        [&]<class Node>(Node& node) {
            if constexpr (!std::is_same_v<Node, Script::Folder>) node.definition.script = content.text;
        },
        stored.value);
    form->name_error = drop_empty_patterns(stored);
    if (form->name_error) return {};

    // A script opened from the tree keeps its name unless renamed; a new one has none yet.
    std::optional<std::string> stored_name = form->mode == EditMode::Edit ? form->stored_name : std::nullopt;
    return write(WriteRequest{form->id, WriteRequest::Save{name, std::move(stored_name), std::move(stored)}});
}

ScriptEditorWindow::Update ScriptEditorWindow::delete_script() {
    Pane::Editor* form = editor_form(pane);
    if (!form || !form->stored_name || form->mode != EditMode::Edit) {
        show_errors({"Delete called on invalid pane or new script"});
        return {};
    }
    return write(WriteRequest{form->id, WriteRequest::Delete{*form->stored_name, form->script.folder_name()}});
}

ScriptEditorWindow::Update ScriptEditorWindow::write(WriteRequest request) {
    if (writing_) {
        waiting_.push_back(std::move(request));
        return {};
    }
    writing_ = true;
    Message::ScriptsSaved done;
    done.server = server_name;
    done.scripts = scripts;
    done.kept = kept;
    done.request = std::move(request);
    // The tree is copied, changed and numbered on the tree thread, and what it
    // replaces is freed there: each takes long for a large tree.
    return {gui::Task<Message>::perform([done = std::move(done)]() mutable {
                return on_tree_thread([&] { return written_on_tree_thread(std::move(done)); });
            }),
            {Event{Event::WritesBegun{}}}};
}

Pane::Editor* ScriptEditorWindow::form_of(const WriteRequest& request) {
    Pane::Editor* form = editor_form(pane);
    return form && form->id == request.form ? form : nullptr;
}

void ScriptEditorWindow::refuse(const WriteRequest& request, const std::string& on_its_form, const std::string& message,
                                std::vector<Event>& events) {
    events.push_back(Event{Event::WriteNotMade{}});
    const bool deleting = std::holds_alternative<WriteRequest::Delete>(request.value);
    Pane::Editor* own = form_of(request);
    if (own && !deleting) {
        own->name_error = on_its_form;
        return;
    }
    if (own) {
        show_errors({on_its_form});
        return;
    }
    // Pressed on a form no longer shown: the form shown now keeps what was typed into it.
    const std::string told =
        fmt::format("{} of '{}' was not written: {}", deleting ? "Delete" : "Save", request.name(), message);
    if (Pane::Editor* shown = editor_form(pane))
        shown->name_error = told;
    else
        show_errors({told});
}

ScriptEditorWindow::Update ScriptEditorWindow::scripts_saved(Message::ScriptsSaved saved) {
    writing_ = false;
    Update out;
    const WriteRequest& request = saved.request;
    const bool deleted = std::holds_alternative<WriteRequest::Delete>(request.value);
    Pane::Editor* form = form_of(request);
    scripts = std::move(saved.scripts);
    if (saved.files_changed()) {
        kept = std::move(saved.kept);
        // The sessions take up what the files hold now, after a failure as after a save.
        out.events.push_back(Event{Event::FilesChanged{server_name}});
    }
    if (!saved.failure) {
        if (deleted) {
            if (form) pane.value = Pane::Welcome{};
        } else if (form) {
            form->mode = EditMode::Edit;
            form->stored_name = request.name();
        }
        // Later presses on the same form act on the definition as now stored; after
        // a delete there is none.
        if (deleted) {
            std::erase_if(waiting_, [&](const WriteRequest& later) {
                if (later.form != request.form) return false;
                const std::string why = "it was deleted before this could be written";
                refuse(later, why, why, out.events);
                return true;
            });
        }
        for (WriteRequest& later : waiting_) {
            if (later.form != request.form) continue;
            if (auto* save = std::get_if<WriteRequest::Save>(&later.value))
                save->stored_name = request.name();
            else
                std::get<WriteRequest::Delete>(later.value).name = request.name();
        }
    } else {
        std::string why = saved.failure->message;
        if (saved.failure->changed_outside)
            why += reopenable ? "; reopen the editor to pick up the change"
                              : "; no main window is left to reopen the editor from: copy what you want to keep "
                                "from this window before you close it";
        if (saved.refused)
            refuse(request, deleted ? "Failed to delete: " + why : why, why, out.events);
        else
            refuse(request, (deleted ? "Failed to save after delete: " : "Failed to save: ") + why, why, out.events);
    }
    // The next press that waited goes now.
    if (waiting_.empty()) {
        out.events.push_back(Event{Event::WritesDone{}});
    } else {
        WriteRequest next = std::move(waiting_.front());
        waiting_.pop_front();
        out.task = write(std::move(next)).task;
    }
    return out;
}

ScriptEditorWindow::Update ScriptEditorWindow::update(Message message) {
    return std::visit(
        [&]<class M>(M& msg) -> Update {
            if constexpr (std::is_same_v<M, Msg::AddAlias>) {
                open_new(Script{Script::Alias{}});
            } else if constexpr (std::is_same_v<M, Msg::AddTrigger>) {
                open_new(Script{Script::Trigger{TriggerDefinition{.patterns = std::vector<std::string>{""}}}});
            } else if constexpr (std::is_same_v<M, Msg::AddHotkey>) {
                recorded_keys.clear();
                keys_recorded = false;
                open_new(Script{Script::Hotkey{}});
            } else if constexpr (std::is_same_v<M, Msg::ScriptsLoaded>) {
                scripts = std::move(msg.scripts);
                kept = std::move(msg.kept);
                if (msg.errors && !msg.errors->empty())
                    return {gui::Task<Message>::done(Message{Msg::ShowErrorPane{msg.errors}})};
            } else if constexpr (std::is_same_v<M, Msg::ShowErrorPane>) {
                pane.value = Pane::Errors{std::move(msg.errors)};
            } else if constexpr (std::is_same_v<M, Msg::ScriptSelected>) {
                selected = ScriptKey{std::move(msg.folder), msg.name};
                if (msg.script.is_folder()) return {};
                replace_content(body_of(msg.script));
                if (const auto* hotkey = std::get_if<Script::Hotkey>(&msg.script.value)) {
                    recorded_keys = hotkey_definition_to_maybe_physical_keys(hotkey->definition);
                    keys_recorded = false;
                }
                pane.value =
                    Pane::Editor{msg.name, msg.name, std::move(msg.script), std::nullopt, EditMode::Edit, next_form()};
            } else if constexpr (std::is_same_v<M, Msg::SetScriptName>) {
                if (Pane::Editor* form = editor_form(pane)) form->name = std::move(msg.name);
            } else if constexpr (std::is_same_v<M, Msg::SetScriptLanguage>) {
                if (ScriptLang* language = edited_language(pane)) *language = msg.language;
            } else if constexpr (std::is_same_v<M, Msg::DiscardScriptChanges>) {
                // Nothing is being edited, so no row stands for the pane.
                selected.reset();
                pane.value = Pane::Welcome{};
            } else if constexpr (std::is_same_v<M, Msg::DeleteScript>) {
                return delete_script();
            } else if constexpr (std::is_same_v<M, Msg::SaveScript>) {
                return save_script();
            } else if constexpr (std::is_same_v<M, Msg::ScriptsSaved>) {
                return scripts_saved(std::move(msg));
            } else if constexpr (std::is_same_v<M, Msg::SetAliasPattern>) {
                Pane::Editor* form = editor_form(pane);
                auto* alias = form ? std::get_if<Script::Alias>(&form->script.value) : nullptr;
                if (alias) alias->definition.pattern = std::move(msg.pattern);
            } else if constexpr (std::is_same_v<M, Msg::MarkHotkeyState>) {
                recorded_keys = std::move(msg.keys);
                keys_recorded = true;
            } else if constexpr (adds_pattern<M>) {
                if (Patterns* list = edited_pattern_list<M>(pane)) {
                    if (!*list) list->emplace();
                    (*list)->emplace_back();
                }
            } else if constexpr (removes_pattern<M>) {
                Patterns* list = edited_pattern_list<M>(pane);
                if (list && *list && msg.index < (*list)->size())
                    (*list)->erase((*list)->begin() + static_cast<std::ptrdiff_t>(msg.index));
            } else if constexpr (sets_pattern<M>) {
                Patterns* list = edited_pattern_list<M>(pane);
                if (list && *list && msg.index < (*list)->size()) (**list)[msg.index] = std::move(msg.text);
            } else {
                static_assert(std::is_same_v<M, Msg::ScriptEditorAction>);
                content.text = std::move(msg.text);
            }
            return {};
        },
        message.value);
}

}  // namespace tavrin_ui::windows::script_editor_window
