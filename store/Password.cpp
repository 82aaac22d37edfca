/*
 * Hashes passwords in libsodium's crypto_pwhash string form and checks a typed password against a
 * stored hash. Each public call first runs initSodium, whose static local calls sodium_init only
 * once per process. Before verifying, workOf reads the passes and memory a stored hash asks for.
 * These are compared with mostHashWork, twice the library's interactive limits, so a hash asking
 * for more is logged and refused without running the costly verification.
 */
#include "store/Password.h"

#include "db/Log.h"

#include <sodium.h>

#include <charconv>
#include <optional>

namespace store {

namespace {

void initSodium()
{
    // sodium_init returns 1 when the library has already started, so any result from 0 up counts
    // as ready; a failure stays recorded, and every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw PasswordError(db::ErrorKind::Other, "the password library could not start");
}

// Reads "$argon2id$v=19$m=65536,t=2,p=1$salt$hash" (the version may be missing, and argon2i is
// read too) as the library reads it; nothing for anything else.
std::optional<HashWork> workOf(std::string_view hash)
{
    auto take = [&hash](std::string_view start) {
        if (hash.substr(0, start.size()) != start)
            return false;
        hash.remove_prefix(start.size());
        return true;
    };
    auto number = [&hash](std::uint64_t& value) {
        const auto [end, error] = std::from_chars(hash.data(), hash.data() + hash.size(), value);
        if (error != std::errc() || end == hash.data())
            return false;
        hash.remove_prefix(static_cast<std::size_t>(end - hash.data()));
        return true;
    };
    if (!take("$argon2id$") && !take("$argon2i$"))
        return std::nullopt;
    std::uint64_t version = 0;
    // The version part is optional, but when present it must be digits followed by '$'.
    if (take("v=") && !(number(version) && take("$")))
        return std::nullopt;
    HashWork work{};
    std::uint64_t lanes = 0;
    // For the example above, memoryKiB becomes 65536 and passes 2; the salt and hash after the
    // last '$' are not read here.
    if (take("m=") && number(work.memoryKiB) && take(",t=") && number(work.passes) && take(",p=") && number(lanes) &&
        take("$"))
        return work;
    return std::nullopt;
}

} // namespace

HashWork mostHashWork()
{
    // The memory limit is in bytes, so dividing by 1024 gives KiB, the unit of a hash's m= field.
    return {2 * static_cast<std::uint64_t>(crypto_pwhash_OPSLIMIT_INTERACTIVE),
            2 * static_cast<std::uint64_t>(crypto_pwhash_MEMLIMIT_INTERACTIVE) / 1024};
}

std::string hashPassword(std::string_view password)
{
    initSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw PasswordError(db::ErrorKind::OutOfMemory, "the password library found no memory for the hash");
    return hash;
}

bool verifyPassword(std::string_view hash, std::string_view password)
{
    initSodium();
    // The library reads a NUL-terminated string of bounded length.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const std::optional<HashWork> work = workOf(hash);
    if (!work)
        return false;
    const HashWork most = mostHashWork();
    if (work->passes > most.passes || work->memoryKiB > most.memoryKiB) {
        qCWarning(lcStore,
                  "log in: a stored password hash asks for %llu passes over %llu KiB, more than this program "
                  "allows (%llu over %llu KiB); it was refused without being verified. Only someone who can write "
                  "the records file can have put it there.",
                  static_cast<unsigned long long>(work->passes), static_cast<unsigned long long>(work->memoryKiB),
                  static_cast<unsigned long long>(most.passes), static_cast<unsigned long long>(most.memoryKiB));
        return false;
    }
    // A string_view need not end in NUL, so a copy gives the library its terminator.
    const std::string terminated(hash);
    return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

} // namespace store
