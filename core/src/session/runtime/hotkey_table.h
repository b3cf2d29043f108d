#pragma once
// The session's hotkeys by the id the pane presses them with. An id is given
// once in a session's life, never again after a reload or a rebuild of the
// script side: an id the pane still holds from before one cannot name another
// hotkey. Such an id runs the hotkey bound to the same keys now, or nothing.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/src/models/hotkeys.h"
#include "core/src/session/ids.h"
#include "core/src/session/runtime/script_action.h"

namespace tavrin_core::session::runtime {

class HotkeyTable {
public:
    // What a pressed id runs.
    struct Resolved {
        // Nothing to run: the id's keys are bound to nothing now.
        const script_action::ScriptAction* action = nullptr;
        // False for an id the session never gave.
        bool known = false;
    };

    // Enters a hotkey of the current run under the next id.
    HotkeyId add(const models::hotkeys::HotkeyDefinition& definition, script_action::ScriptAction action);
    // The run's own hotkey for its id; for an id of the run before, the hotkey
    // this run binds to the same keys (the first one added, as the pane matches).
    Resolved resolve(HotkeyId id) const;
    // The script side was rebuilt: its hotkeys come again with new ids. The
    // keys of the ended run's ids stay known until the next run that has any
    // ends, for presses the pane made before it learnt the new ids.
    void start_run();

private:
    // A hotkey's keys as its definition names them: the key's text and the
    // modifiers that count, in a fixed order.
    struct Keys {
        std::string key;
        std::vector<std::string> modifiers;
        auto operator<=>(const Keys&) const = default;
    };
    struct Entry {
        script_action::ScriptAction action;
        Keys keys;
    };
    static Keys keys_of(const models::hotkeys::HotkeyDefinition& definition);

    uint64_t next_id_ = 0;
    // Where the current run's ids begin.
    uint64_t run_first_id_ = 0;
    std::map<HotkeyId, Entry> current_;
    std::map<Keys, HotkeyId> current_by_keys_;
    std::map<HotkeyId, Keys> retired_;
};

}  // namespace tavrin_core::session::runtime
