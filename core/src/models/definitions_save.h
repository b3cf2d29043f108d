#pragma once
// Writing a server's automation files together, for an editor that holds them
// whole: each file planned from the definitions the editor holds and from what
// it kept aside, then all of them written or none. A file that changed on disk
// since the editor read or last wrote it is not replaced.

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/src/models/definitions_file.h"

namespace tavrin_core::models::definitions_save {

// A definition as an editor holds it: its fields now, and where it came from.
template <typename Def>
struct Held {
    Def definition;
    definitions_file::Origin<Def> origin;
    bool operator==(const Held&) const = default;
};

// What a save must respect of one kind's file beyond the definitions the editor holds.
template <typename Def>
struct KeptFile {
    // Loaded definitions the editor does not hold: written back as they were read.
    std::unordered_map<std::string, definitions_file::Origin<Def>> unplaced;
    // The file failed to load: it is never overwritten.
    bool unreadable = false;
    // Names the file gives more than once. The editor holds one definition of
    // each, so writing the file would lose the others: it is never overwritten.
    std::vector<std::string> duplicate_names;
    // What the file held when the editor read or last wrote it; a save refuses
    // to replace anything else.
    definitions_file::Fingerprint fingerprint;

    bool operator==(const KeptFile&) const = default;
};

// One file of a save: its new text, and what the file held when it was read or
// last written (the save refuses to replace anything else).
struct PlannedFile {
    definitions_file::Kind kind;
    definitions_file::Prepared prepared;
    definitions_file::Fingerprint read;

    // What the file holds once the save wrote it.
    definitions_file::Fingerprint written() const { return definitions_file::Fingerprint::of(prepared.text); }
};

// The kind's new file: the definitions held (by name, in order), each written
// over the object it was read from, and those kept aside as they were read. No
// value when the kind is left as it is: its file could not be read and none of
// it is held. Fails ("Failed to save aliases: " + why) when its file could not
// be read but some of it is held, when the file gives a name twice, or when its
// text cannot be made.
template <typename Def>
std::expected<std::optional<PlannedFile>, std::string> plan_file(const definitions_file::Format<Def>& format,
                                                                 const std::string& server,
                                                                 const std::map<std::string, const Held<Def>*>& held,
                                                                 const KeptFile<Def>& kept);

struct SaveFailure {
    // "Failed to save aliases: " + what failed, down to its cause (likewise
    // hotkeys and triggers), or which file changed on disk.
    std::string message;
    // Files were changed all the same: one already replaced could not be put back.
    bool files_changed = false;
    // A file changed on disk since it was read: the editor holds what it no
    // longer holds, so what the player can do is the editor's to say.
    bool changed_outside = false;
};

// Each new file is written in full first, then the files are checked against
// what they held when read, and only then renamed into place, in order; when a
// rename fails, the ones already replaced are put back. The check comes just
// before the renames, but not with each: a change on disk that lands between the
// check and its file's rename is replaced all the same. The files written then
// hold each plan's `written()`.
std::expected<void, SaveFailure> save_all_or_none(const std::string& server, std::span<const PlannedFile> planned);

}  // namespace tavrin_core::models::definitions_save
