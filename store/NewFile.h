// A file the programs hand to the user or the administrator (an export, a printout as PDF),
// written whole or not at all.
#pragma once

#include "sys/Fd.h"

#include <filesystem>
#include <string_view>

namespace store {

// The text goes to a file made anew beside the target (its name with ".partial" added; what a
// stopped export left there goes first), never through a symbolic link, which takes the
// target's place only at commit(), once it is on the disk and known to be the file written: a
// failure or a cancelled export leaves no half-written file and any older file of that name as
// it was. A target that holds a database (a records file, a backup, a copy a restore kept aside),
// or is the records file itself, is never replaced: store::WouldReplace (Copies.h), from the constructor or
// from commit(). Every failure is a std::runtime_error naming the target.
class NewFile {
public:
    // A file of the user's, made as any new file of theirs is.
    explicit NewFile(std::filesystem::path target);
    // A file that holds what the records file holds: its owner, group and mode are the records
    // file's from the start.
    NewFile(std::filesystem::path target, const std::filesystem::path& records);
    // Without a commit, the partial file is removed.
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    const std::filesystem::path& target() const { return target_; }
    // For a writer that takes a descriptor; it is the NewFile's and stays open.
    int descriptor() const { return out_.get(); }

    void write(std::string_view text);
    void commit();
    [[noreturn]] void cannotWrite() const;

private:
    NewFile(std::filesystem::path target, const std::filesystem::path* records);

    std::filesystem::path target_;
    std::filesystem::path partial_;
    std::filesystem::path records_;
    sys::Fd out_;
    bool committed_ = false;
};

} // namespace store
