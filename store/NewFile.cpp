#include "store/NewFile.h"

#include "store/Backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace store {

namespace {

Fd makePartial(const fs::path& partial, const fs::path* records)
{
    removeLeftover(partial);
    if (records)
        return newCopyFile(*records, partial);
    return Fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

} // namespace

NewFile::NewFile(fs::path target) : NewFile(std::move(target), nullptr)
{
}

NewFile::NewFile(fs::path target, const fs::path& records) : NewFile(std::move(target), &records)
{
}

NewFile::NewFile(fs::path target, const fs::path* records)
    : target_(std::move(target)), partial_(target_.string() + ".partial"), out_(makePartial(partial_, records))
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
