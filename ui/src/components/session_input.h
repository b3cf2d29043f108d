#pragma once
// The command line of one session pane: the text being typed, the history of
// submitted commands with Up/Down browsing, Tab completion from the pane's
// recent output, the key tables of the session's hotkeys, and the mask over
// what is typed at a password prompt.
//
// Plain state on the UI thread, no widgets (the view is session_input/view.h).
// The pane owns one input, hands it every `Message` and the session's hotkey
// events, and acts on the input's `Event`s (a command to send, a hotkey to run).

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "core/src/models/hotkeys.h"
#include "core/src/session/ids.h"
#include "core/src/tagged_union.h"
#include "core/src/terminal_buffer.h"
#include "platform/gui/src/ids.h"
#include "platform/gui/src/task.h"
#include "ui/src/helpers/hotkeys.h"

namespace tavrin_ui::components::session_input {

using helpers::hotkeys::HotkeyKeys;
using helpers::hotkeys::HotkeyLookup;
using helpers::hotkeys::MaybePhysicalKey;
using tavrin_core::models::hotkeys::HotkeyDefinition;
using tavrin_core::session::HotkeyId;
using tavrin_core::terminal_buffer::TerminalBuffer;

struct Message {
    // The user edited the line; carries its whole new text.
    struct InputChanged {
        std::string text;
    };
    struct Submit {};
    struct HotkeyTriggered {
        HotkeyId id;
    };
    struct NavigateHistoryUp {};
    struct NavigateHistoryDown {};
    struct HandleTabCompletion {};

    using Value = std::variant<InputChanged, Submit, HotkeyTriggered, NavigateHistoryUp, NavigateHistoryDown,
                               HandleTabCompletion>;
    Value value;

    TAVRIN_TAGGED_UNION(Message)
};

// What the input asks of its pane.
struct Event {
    // Send this command to the session, exactly as typed; `masked` when it was
    // typed into the masked line (a password).
    struct Send {
        std::string text;
        bool masked = false;
    };
    // Run this hotkey in the session.
    struct HotkeyTriggered {
        HotkeyId id;
    };

    using Value = std::variant<Send, HotkeyTriggered>;
    Value value;

    TAVRIN_TAGGED_UNION(Event)
};

struct Update {
    // Selects text in the input's field by `input_id()`.
    gui::Task<Message> task;
    std::optional<Event> event;
};

// One Tab completion cycle: from its first Tab until an edit or a history move.
struct CompletionState {
    // The whole line at the first Tab.
    std::string initial_text;
    // The word being completed, as it stood at the first Tab.
    std::string prefix;
    // Where the word begins in the line (bytes): after the last white space and
    // any punctuation that opens it, or after the punctuation inside it (`Bob=`).
    size_t word_start = 0;
    // Candidates already offered in this cycle.
    std::unordered_set<std::string> seen;
};

class SessionInput {
public:
    static constexpr size_t kHistoryLimit = 100;
    // How far back in the output completion looks for words.
    static constexpr size_t kCompletionLines = 1000;

    // `buffer` is the pane's scroll-back, the source of completion words.
    explicit SessionInput(std::shared_ptr<const TerminalBuffer> buffer, size_t history_limit = kHistoryLimit);

    // Every message kind is handled here by name; what only the pane can do
    // comes back as the event.
    Update update(Message msg);

    // Puts a submitted command at the front of the history: blank text is dropped,
    // an equal entry moves to the front, the oldest entries go past the limit.
    // While the line is masked nothing is kept.
    void add_to_history(std::string text);

    // Masks the line while the server echoes what is typed (a password prompt):
    // what is typed then is shown as dots, kept in no history, sent as masked,
    // and gone from the line once sent or once the mask ends, so it never shows
    // in clear.
    void set_masked(bool masked);
    bool masked() const { return masked_; }

    // The session accepted a hotkey (again, maybe with a new key).
    void register_hotkey(HotkeyId id, HotkeyDefinition definition);
    void unregister_hotkey(HotkeyId id);
    void clear_hotkeys();

    const std::string& text() const { return text_; }
    // Newest first.
    const std::deque<std::string>& history() const { return history_; }
    size_t history_limit() const { return history_limit_; }
    // The entry shown while browsing the history; none while editing fresh text.
    std::optional<size_t> history_cursor() const { return history_cursor_; }
    const std::optional<CompletionState>& completion() const { return completion_; }
    const std::unordered_map<HotkeyId, HotkeyKeys>& hotkeys() const { return hotkeys_; }
    const HotkeyLookup& hotkey_lookup() const { return *hotkey_lookup_; }
    // The same table as an immutable snapshot, replaced on every change, which
    // the input widget holds.
    const std::shared_ptr<const HotkeyLookup>& shared_hotkey_lookup() const { return hotkey_lookup_; }
    const gui::WidgetId& input_id() const { return input_id_; }

private:
    gui::Task<Message> navigate_history_up();
    gui::Task<Message> navigate_history_down();
    gui::Task<Message> handle_tab_completion();
    // Shows the history entry at `cursor`, selected so typing replaces it.
    gui::Task<Message> show_history_entry(size_t cursor);
    // The first Tab's cycle and its candidate: the word after the last white
    // space less its opening punctuation, or, when that finds nothing, what
    // follows the word's last punctuation mark. None when there is no word.
    std::optional<std::pair<CompletionState, std::optional<std::string>>> start_completion() const;
    // The newest unseen output word that starts like `prefix`, ignoring case.
    std::optional<std::string> find_completion(const CompletionState& completion) const;
    // Removes the id from the key's list, and the list once empty.
    static void remove_from_lookup(HotkeyLookup& lookup, const MaybePhysicalKey& key, HotkeyId id);

    std::string text_;
    std::deque<std::string> history_;
    size_t history_limit_;
    std::optional<size_t> history_cursor_;
    std::optional<CompletionState> completion_;
    std::shared_ptr<const TerminalBuffer> buffer_;
    std::unordered_map<HotkeyId, HotkeyKeys> hotkeys_;
    std::shared_ptr<const HotkeyLookup> hotkey_lookup_;
    gui::WidgetId input_id_;
    bool masked_ = false;
};

}  // namespace tavrin_ui::components::session_input
