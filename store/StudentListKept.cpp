/*
 * Keeps typed but unwritten changes in one JSON file per records file, inside the account's state
 * folder. The constructor fixes the file's name from a hash of the records file's resolved path.
 * read() opens the folder and file only after checking their owner and permissions, then parses a
 * version 1 document whose "records" must match. replace() reads what is there, takes out the rows
 * given in `before`, appends `now`, and writes only when the result differs. write() builds a new
 * file beside the old one, syncs it and renames it over, or removes the file when no rows are
 * left.
 */
#include "store/StudentListKept.h"

#include "sys/Fd.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace store {

namespace {

// Far more than any office types between two saves; a larger file is not this program's.
constexpr off_t largestFile = off_t{64} * 1024 * 1024;

// Builds "path: what", adding strerror's text for a nonzero error. Callers pass 0 where errno
// would say nothing useful.
[[noreturn]] void fail(const fs::path& path, const std::string& what, int error = 0)
{
    throw std::runtime_error(path.string() + ": " + what +
                             (error != 0 ? std::string(": ") + std::strerror(error) : ""));
}

// Only an absolute path counts, from HOME or else from the effective user's passwd entry. The
// empty path means neither gave one.
fs::path home()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* account = ::getpwuid(::geteuid()); account && account->pw_dir && account->pw_dir[0] == '/')
        return account->pw_dir;
    return {};
}

// The folder, checked to be the account's own and changed by no one else. Nothing when it does
// not exist and is not to be made.
sys::Fd openFolder(const fs::path& folder, bool create)
{
    if (folder.empty())
        throw std::runtime_error("no folder of the account's own to keep changes in: neither XDG_STATE_HOME nor "
                                 "HOME names one");
    if (create) {
        // Whatever is made on the way is the account's alone.
        fs::path path;
        // Every prefix of the path is made with 0700, and existing ones are accepted through
        // EEXIST. For an absolute path the first part is "/", which always gives EEXIST.
        for (const fs::path& part : folder) {
            path /= part;
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
                fail(path, "cannot be made", errno);
        }
    }
    // O_NOFOLLOW makes a link in the last place fail rather than be followed. The checks below use
    // fstat on this same descriptor, so the folder checked is the one later used with openat.
    sys::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // A missing folder only means "nothing kept" when it was not to be made. After mkdir it is
        // a failure.
        if (errno == ENOENT && !create)
            return sys::Fd();
        fail(folder, "cannot be opened", errno);
    }
    struct stat status = {};
    if (::fstat(fd.get(), &status) != 0)
        fail(folder, "cannot be looked at", errno);
    if (status.st_uid != ::geteuid())
        fail(folder, "belongs to another account");
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        fail(folder, "can be changed by other accounts");
    return fd;
}

// Looked up with the Stored value cast to an index, and parsed back the same way, so the order
// must follow Stored's. at() throws for an index past the fifth.
constexpr std::array<std::string_view, 5> kindNames = {"null", "text", "integer", "real", "blob"};

QJsonObject valueJson(const KeptValue& value)
{
    QJsonObject json{{"kind", QString::fromLatin1(kindNames.at(static_cast<std::size_t>(value.kind)))}};
    const QByteArray bytes = QByteArray::fromStdString(value.text);
    // Text another tool wrote may not be UTF-8: its bytes are kept as they are.
    if (QByteArrayView(bytes).isValidUtf8())
        json.insert("text", QString::fromUtf8(bytes));
    else
        json.insert("bytes", QString::fromLatin1(bytes.toBase64()));
    return json;
}

struct NotKept : std::runtime_error {
    NotKept() : std::runtime_error("is not a file of changes kept by the student list") {}
};

// A missing member reads as Undefined, so absence and a wrong type both throw NotKept. read()
// turns that into a failure naming the file.
QJsonValue member(const QJsonObject& object, const char* name, QJsonValue::Type type)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.type() != type)
        throw NotKept();
    return value;
}

std::string text(const QJsonObject& object, const char* name)
{
    return member(object, name, QJsonValue::String).toString().toStdString();
}

KeptValue valueFrom(const QJsonValue& json)
{
    if (!json.isObject())
        throw NotKept();
    const QJsonObject object = json.toObject();
    const std::string kind = text(object, "kind");
    const auto named = std::find(kindNames.begin(), kindNames.end(), kind);
    if (named == kindNames.end())
        throw NotKept();
    // The position in kindNames becomes the kind, e.g. "integer" gives index 2.
    KeptValue value{static_cast<Stored>(named - kindNames.begin()), {}};
    // "bytes" wins over "text" when both are present. This matches valueJson, which writes "bytes"
    // only for text that is not valid UTF-8.
    if (object.contains("bytes")) {
        const auto decoded = QByteArray::fromBase64Encoding(
            member(object, "bytes", QJsonValue::String).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // With AbortOnBase64DecodingErrors, malformed base64 yields a false result instead of
        // partial bytes.
        if (!decoded)
            throw NotKept();
        value.text = decoded.decoded.toStdString();
    } else {
        value.text = text(object, "text");
    }
    return value;
}

} // namespace

fs::path stateFolder()
{
    // A relative XDG_STATE_HOME is to be ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return fs::path(state) / "kestran";
    if (const fs::path account = home(); !account.empty())
        return account / ".local" / "state" / "kestran";
    return {};
}

KeptEdits::KeptEdits(const fs::path& records, std::string_view list)
{
    // The same records file by any path keeps its changes in the same place.
    std::error_code error;
    // Resolves links in whatever part of the path exists. If that errs, the lexically normalized
    // absolute path is used instead.
    fs::path resolved = fs::weakly_canonical(fs::absolute(records, error), error);
    if (error)
        resolved = fs::absolute(records, error).lexically_normal();
    records_ = resolved.string();
    // The first 16 hex digits of the SHA-256 of the resolved path. The full path is stored inside
    // the file as "records" to tell apart two paths that share these digits.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(records_), QCryptographicHash::Sha256).toHex().left(16);
    // Without a state folder file_ stays empty, and read() and write() then fail in openFolder
    // with the "no folder" message.
    if (const fs::path folder = stateFolder(); !folder.empty())
        file_ = folder / ("unsaved-" + std::string(list) + "-" + digest.toStdString() + ".json");
}

std::vector<KeptRow> KeptEdits::read() const
{
    const sys::Fd folder = openFolder(file_.parent_path(), false);
    if (!folder)
        return {};
    const std::string name = file_.filename().string();
    // O_NONBLOCK keeps a FIFO planted under this name from blocking the open. S_ISREG below then
    // refuses it.
    const sys::Fd in(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in) {
        if (errno == ENOENT)
            return {};
        fail(file_, errno == ELOOP ? "is a link, not a file" : "cannot be opened", errno == ELOOP ? 0 : errno);
    }
    struct stat status = {};
    if (::fstat(in.get(), &status) != 0)
        fail(file_, "cannot be looked at", errno);
    if (!S_ISREG(status.st_mode))
        fail(file_, "is not a plain file");
    if (status.st_uid != ::geteuid())
        fail(file_, "belongs to another account");
    // Any group or other bit, even read only, refuses the file.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        fail(file_, "can be read or changed by other accounts");
    // Checked before reading and again while reading, since the file may grow in between.
    if (status.st_size > largestFile)
        fail(file_, "is too large to be a file of kept changes");

    std::string bytes;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(file_, "cannot be read", errno);
        if (got == 0)
            break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        if (bytes.size() > static_cast<std::size_t>(largestFile))
            fail(file_, "is too large to be a file of kept changes");
    }

    try {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(bytes));
        if (!document.isObject())
            throw NotKept();
        const QJsonObject top = document.object();
        // A missing or non-number version throws, and any number other than 1 is refused.
        if (member(top, "version", QJsonValue::Double).toInt() != 1)
            throw NotKept();
        // Another records file's changes, whose name happens to lead here, are not this one's.
        if (text(top, "records") != records_)
            return {};
        std::vector<KeptRow> rows;
        for (const QJsonValue rowJson : member(top, "rows", QJsonValue::Array).toArray()) {
            if (!rowJson.isObject())
                throw NotKept();
            const QJsonObject row = rowJson.toObject();
            KeptRow kept{valueFrom(row.value("id")), {}};
            for (const QJsonValue cellJson : member(row, "cells", QJsonValue::Array).toArray()) {
                if (!cellJson.isObject())
                    throw NotKept();
                const QJsonObject cell = cellJson.toObject();
                kept.cells.push_back({text(cell, "field"), valueFrom(cell.value("held")), text(cell, "typed")});
            }
            // A row with no cells is taken as a malformed file.
            if (kept.cells.empty())
                throw NotKept();
            rows.push_back(std::move(kept));
        }
        return rows;
    } catch (const NotKept& notKept) {
        // The parse failure is rethrown as a runtime_error prefixed with the file's path.
        fail(file_, notKept.what());
    }
}

// A failing read() throws before anything is written.
void KeptEdits::replace(const std::vector<KeptRow>& before, const std::vector<KeptRow>& now) const
{
    const std::vector<KeptRow> found = read();
    std::vector<KeptRow> rows = found;
    // Each row of `before` removes one equal row at most. With found [A, A, B], before [A] and now
    // [C], the result is [A, B, C].
    for (const KeptRow& taken : before) {
        if (const auto at = std::find(rows.begin(), rows.end(), taken); at != rows.end())
            rows.erase(at);
    }
    rows.insert(rows.end(), now.begin(), now.end());
    // Nothing is written when the removals and additions cancel out.
    if (rows != found)
        write(rows);
}

void KeptEdits::write(const std::vector<KeptRow>& rows) const
{
    const std::string name = file_.filename().string();
    // An empty list removes the file. A missing folder or file counts as already done.
    if (rows.empty()) {
        const sys::Fd folder = openFolder(file_.parent_path(), false);
        if (folder && ::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT)
            fail(file_, "cannot be removed", errno);
        return;
    }

    QJsonArray rowsJson;
    for (const KeptRow& row : rows) {
        QJsonArray cells;
        for (const KeptCell& cell : row.cells)
            cells.append(QJsonObject{{"field", QString::fromStdString(cell.field)},
                                     {"held", valueJson(cell.held)},
                                     {"typed", QString::fromStdString(cell.typed)}});
        rowsJson.append(QJsonObject{{"id", valueJson(row.id)}, {"cells", cells}});
    }
    const QJsonObject top{{"version", 1}, {"records", QString::fromStdString(records_)}, {"rows", rowsJson}};
    const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);

    const sys::Fd folder = openFolder(file_.parent_path(), true);
    const std::string partial = name + ".partial";
    // A partial file of a run that stopped half-way goes first; the folder is the account's alone.
    if (::unlinkat(folder.get(), partial.c_str(), 0) != 0 && errno != ENOENT)
        fail(file_, "cannot be made", errno);
    {
        const sys::Fd out(
            ::openat(folder.get(), partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out)
            fail(file_, "cannot be made", errno);
        // errno is saved first because unlinkat may change it. The partial file is removed, so a
        // failure leaves only the old file.
        const auto failed = [&](const char* what) {
            const int error = errno;
            ::unlinkat(folder.get(), partial.c_str(), 0);
            fail(file_, what, error);
        };
        // Whatever the account's umask allows, the file is its alone.
        if (::fchmod(out.get(), 0600) != 0)
            failed("cannot be made private");
        std::string_view left(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        while (!left.empty()) {
            // Repeats until every byte is out, retrying on EINTR. A write of zero bytes counts as
            // a failure so the loop cannot spin.
            const ssize_t written = ::write(out.get(), left.data(), left.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                failed("cannot be written");
            left.remove_prefix(static_cast<std::size_t>(written));
        }
        // The data reaches the disk before the rename, so after a crash the name holds either the
        // old file or the complete new one.
        if (::fsync(out.get()) != 0)
            failed("cannot be written");
        if (::renameat(folder.get(), partial.c_str(), folder.get(), name.c_str()) != 0)
            failed("cannot be put in place");
    }
    ::fsync(folder.get());
}

} // namespace store
