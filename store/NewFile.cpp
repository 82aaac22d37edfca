/*
 * Writes the text under the target's name plus ".partial" and renames it onto the target only in
 * commit(); until committed_ is set, the destructor unlinks the partial, so a throw anywhere
 * leaves the target as it was. Both public constructors reach the private one, which makes the
 * partial with newCopyFile when given a records path and with makeNewFile (mode 0666) otherwise.
 * refuseToReplace runs when the partial is made and again just before the rename.
 */
#include "store/NewFile.h"

#include "db/Content.h"
#include "store/Copies.h"
#include "sys/Files.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace store {

namespace {

// A file handed on never takes the place of the records or of a copy of them.
void refuseToReplace(const fs::path& target, const fs::path* records)
{
    std::error_code error;
    // With an error code, a target that does not exist yet compares as not equivalent, so a new
    // name passes.
    if (records && fs::equivalent(target, *records, error))
        throw WouldReplace(target.string() + " is the records file itself: nothing was written. Choose another name");
    if (db::holdsDatabase(target))
        throw WouldReplace(target.string() +
                           " holds a database (a records file, a backup, or a copy a restore kept aside), which an "
                           "export never replaces: nothing was written. Choose another name");
}

sys::Fd makePartial(const fs::path& target, const fs::path& partial, const fs::path* records)
{
    refuseToReplace(target, records);
    removeLeftover(partial);
    if (records)
        return newCopyFile(*records, partial);
    sys::Fd made = sys::makeNewFile(partial, 0666);
    if (made)
        sys::markWorkedOn(made);
    return made;
}

} // namespace

NewFile::NewFile(fs::path target) : NewFile(std::move(target), nullptr)
{
}

NewFile::NewFile(fs::path target, const fs::path& records) : NewFile(std::move(target), &records)
{
}

// Members start in declaration order, so partial_ is built from a target_ already set, and out_ is
// made last.
NewFile::NewFile(fs::path target, const fs::path* records)
    : target_(std::move(target)),
      partial_(target_.string() + ".partial"),
      records_(records ? *records : fs::path()),
      out_(makePartial(target_, partial_, records))
{
    if (!out_)
        cannotWrite();
}

NewFile::~NewFile()
{
    if (!committed_)
        ::unlink(partial_.c_str());
}

void NewFile::write(std::string_view text)
{
    while (!text.empty()) {
        // A short write drops only what was written: 10 bytes with 4 written leaves 6 for the next
        // pass. An interrupted call is retried, and 0 or any other error throws.
        const ssize_t written = ::write(out_.get(), text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            cannotWrite();
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void NewFile::commit()
{
    try {
        finishCopy(out_, partial_);
    } catch (const std::exception&) {
        cannotWrite();
    }
    // Checked again because the target may have changed while the text was written.
    refuseToReplace(target_, records_.empty() ? nullptr : &records_);
    std::error_code error;
    fs::rename(partial_, target_, error);
    if (error)
        cannotWrite();
    committed_ = true;
}

void NewFile::cannotWrite() const
{
    throw std::runtime_error(target_.string() + ": cannot be written");
}

} // namespace store
