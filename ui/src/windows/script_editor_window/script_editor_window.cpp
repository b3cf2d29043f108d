#include "ui/src/windows/script_editor_window/script_editor_window.h"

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

}  // namespace

std::pair<ScriptEditorWindow, gui::Task<Message>> ScriptEditorWindow::create(tavrin_core::SharedString server_name) {
    ScriptEditorWindow window(server_name);
    // Read on a worker: a large set takes long enough to read that the UI
    // thread, and with it every session's window, would stall.
    auto task = gui::Task<Message>::perform([server_name] {
        LoadedScripts loaded = load_script_tree(*server_name);
        return Message{Message::ScriptsLoaded{std::move(loaded.scripts),
                                              tavrin_core::make_shared_string_list(std::move(loaded.errors)),
                                              std::move(loaded.kept)}};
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
    replace_content({});
    // Built in place: a moved temporary form trips GCC 12's uninitialised-use warning.
    pane.value.emplace<Pane::Editor>().script = std::move(script);
}

void ScriptEditorWindow::replace_content(std::string text) {
    content.text = std::move(text);
    ++content.revision;
}

void ScriptEditorWindow::show_errors(std::vector<std::string> errors) {
    pane.value = Pane::Errors{tavrin_core::make_shared_string_list(std::move(errors))};
}

bool ScriptEditorWindow::name_in_use(const std::string& name) const {
    return script_exists_recursive(scripts, name) || kept.holds_name(name);
}

std::optional<std::string> ScriptEditorWindow::check_name(const Pane::Editor& form) const {
    const std::string name = form.name.value_or("");
    if (name.empty()) return "Name cannot be empty";
    if (!tavrin_core::models::names::is_letters_and_numbers(name))
        return "Name can only contain alphanumeric characters";
    bool keeps_own_name = form.mode == EditMode::Edit && (!form.stored_name || *form.stored_name == name);
    if (!keeps_own_name && name_in_use(name)) return "Name already in use";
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

    Message::ScriptsSaved done;
    done.name = name;
    done.stored_name = form->stored_name;
    const bool renamed = form->mode == EditMode::Edit && form->stored_name && *form->stored_name != name;
    auto change = [stored = std::move(stored), name, renamed, old_name = form->stored_name,
                   old_folder = form->script.folder_name()](ScriptMap& next) mutable -> std::optional<std::string> {
        auto folder = upsert_script_folder(next, stored.folder_name());
        if (!folder) return "Failed to organize script into folder: " + folder.error();
        if (renamed) remove_script(next, old_folder, *old_name);
        (*folder)->insert_or_assign(name, std::move(stored));
        return std::nullopt;
    };
    return {std::nullopt, write_on_worker(std::move(change), std::move(done))};
}

ScriptEditorWindow::Update ScriptEditorWindow::delete_script() {
    Pane::Editor* form = editor_form(pane);
    if (!form || !form->stored_name || form->mode != EditMode::Edit) {
        show_errors({"Delete called on invalid pane or new script"});
        return {};
    }
    Message::ScriptsSaved done;
    done.deleted = true;
    done.name = *form->stored_name;
    done.stored_name = form->stored_name;
    auto change = [folder = form->script.folder_name(), name = *form->stored_name](ScriptMap& next) {
        remove_script(next, folder, name);
        return std::optional<std::string>();
    };
    return {std::nullopt, write_on_worker(std::move(change), std::move(done))};
}

gui::Task<Message> ScriptEditorWindow::write_on_worker(TreeChange change, Message::ScriptsSaved done) {
    writing_ = true;
    done.server = server_name;
    // The tree goes to the worker, which copies and changes it there: a large
    // tree takes long to copy and to free. Nothing reads `scripts` meanwhile:
    // the view rebuilds from it only when the revision moves, and whatever
    // else would use it waits for the write.
    done.scripts = std::exchange(scripts, {});
    done.kept = kept;
    return gui::Task<Message>::perform(
        [server = server_name, change = std::move(change), done = std::move(done)]() mutable {
            ScriptMap next = done.scripts;
            if (auto refused = change(next)) {
                done.failure = SaveFailure{std::move(*refused)};
                done.refused = true;
                return Message{std::move(done)};
            }
            if (auto saved = serialize_scripts(*server, next, done.kept); !saved) {
                // Some files hold what this save wrote: read what they hold now.
                if (saved.error().files_changed) done.reloaded = load_script_tree(*server);
                done.failure = std::move(saved.error());
            } else {
                done.scripts = std::move(next);  // the old tree is freed here, not on the UI thread
            }
            return Message{std::move(done)};
        });
}

Pane::Editor* ScriptEditorWindow::form_of(const Message::ScriptsSaved& saved) {
    Pane::Editor* form = editor_form(pane);
    if (!form || form->stored_name != saved.stored_name) return nullptr;
    if (!saved.deleted && form->name.value_or("") != saved.name) return nullptr;
    return form;
}

ScriptEditorWindow::Update ScriptEditorWindow::scripts_saved(Message::ScriptsSaved saved) {
    writing_ = false;
    Update out;
    Pane::Editor* form = form_of(saved);
    // The tree as the files hold it: the new one, or the one the save began with.
    scripts = std::move(saved.scripts);
    if (!saved.failure) {
        kept = std::move(saved.kept);
        out.saved_server = server_name;
        if (saved.deleted) {
            if (form) pane.value = Pane::Welcome{};
        } else if (form) {
            form->mode = EditMode::Edit;
            form->stored_name = saved.name;
        }
    } else {
        const std::string& message = saved.failure->message;
        if (saved.refused) {
            if (form) form->name_error = message;
        } else if (saved.deleted)
            show_errors({"Failed to save after delete: " + message});
        else if (form)
            form->name_error = "Failed to save: " + message;
        if (saved.reloaded) {
            // Show what the files hold now, and have the sessions take it up as after a save.
            scripts = std::move(saved.reloaded->scripts);
            kept = std::move(saved.reloaded->kept);
            out.saved_server = server_name;
        }
    }
    // What waited for this write goes now, up to the next write.
    while (!waiting_.empty() && !writing_) {
        Message next = std::move(waiting_.front());
        waiting_.pop_front();
        Update then = update(std::move(next));
        if (then.saved_server) out.saved_server = then.saved_server;
        out.task.append(std::move(then.task));
    }
    return out;
}

ScriptEditorWindow::Update ScriptEditorWindow::update(Message message) {
    const bool writes = std::holds_alternative<Msg::SaveScript>(message.value) ||
                        std::holds_alternative<Msg::DeleteScript>(message.value);
    if (writes && writing_) {
        waiting_.push_back(std::move(message));
        return {};
    }
    if (std::holds_alternative<Msg::ScriptsLoaded>(message.value) ||
        std::holds_alternative<Msg::ScriptsSaved>(message.value))
        ++scripts_revision;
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
                    return {std::nullopt, gui::Task<Message>::done(Message{Msg::ShowErrorPane{msg.errors}})};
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
                pane.value = Pane::Editor{msg.name, msg.name, std::move(msg.script), std::nullopt, EditMode::Edit};
            } else if constexpr (std::is_same_v<M, Msg::SetScriptName>) {
                if (Pane::Editor* form = editor_form(pane)) form->name = std::move(msg.name);
            } else if constexpr (std::is_same_v<M, Msg::SetScriptLanguage>) {
                if (ScriptLang* language = edited_language(pane)) *language = msg.language;
            } else if constexpr (std::is_same_v<M, Msg::DiscardScriptChanges>) {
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
