#include "store/Password.h"

#include <sodium.h>
#include <sqlite3.h>

namespace store {

namespace {

void initSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw PasswordError("the password library could not start", SQLITE_ERROR);
}

} // namespace

std::string hashPassword(std::string_view password)
{
    initSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw PasswordError("the password library found no memory for the hash", SQLITE_NOMEM);
    return hash;
}

bool verifyPassword(std::string_view hash, std::string_view password)
{
    initSodium();
    // The library reads a NUL-terminated string of bounded length.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const std::string terminated(hash);
    return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

} // namespace store
