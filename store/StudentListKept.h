// Changes typed into the student list that could not be written before the program was ended
// (the file busy at a shutdown, say), kept until the user chooses what becomes of them: in a file
// of the account's own, which no other account can read or replace, one for each records file
// and naming it. It holds the typed cells alone: the student's ID, the field, what the field held
// when the list was loaded (so that a change made meanwhile by someone else is never
// overwritten) and what was typed.
#pragma once

#include "store/StudentList.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// A value as the records file holds it: its kind, and its text as the list reads it.
struct KeptValue {
    Stored kind = Stored::Null;
    std::string text;
    bool operator==(const KeptValue&) const = default;
};

struct KeptCell {
    std::string field;
    KeptValue held;
    std::string typed;
    bool operator==(const KeptCell&) const = default;
};

struct KeptRow {
    KeptValue id;
    std::vector<KeptCell> cells;
    bool operator==(const KeptRow&) const = default;
};

// Where the account keeps what the program must not lose between two runs:
// $XDG_STATE_HOME/kestran, or ~/.local/state/kestran; empty when neither can be told.
std::filesystem::path stateFolder();

class KeptEdits {
public:
    // `list` tells the lists' files apart: "list" for the students', "teacher-list".
    explicit KeptEdits(const std::filesystem::path& records, std::string_view list = "list");

    const std::filesystem::path& file() const { return file_; }

    // What is kept for this records file; nothing when nothing is. A file that is not the
    // account's alone (a link, another owner, readable or writable by others) is not read: a
    // std::runtime_error says why, and the file is left as it is.
    std::vector<KeptRow> read() const;
    // Takes out of the file the rows this run took from it or put there before (`before`, each
    // once), and puts `now` in their place; what another copy of the program kept meanwhile
    // stays. A file left with nothing goes. Made anew each time and renamed into place: a failure
    // (a std::runtime_error) leaves the file as it was.
    void replace(const std::vector<KeptRow>& before, const std::vector<KeptRow>& now) const;

private:
    void write(const std::vector<KeptRow>& rows) const;

    std::string records_;
    std::filesystem::path file_;
};

} // namespace store
