// Passwords are kept only as Argon2id hash strings: hashed on the way in, verified on the way
// back, never compared as text and never written to the records file.
#pragma once

#include "db/Error.h"

#include <string>
#include <string_view>

namespace store {

// The password library failed (it could not start, or found no memory for a hash): no fault of
// the records file, and nothing was written to it.
class PasswordError : public db::Error {
public:
    using db::Error::Error;
};

// A salted hash string that carries its own parameters, so a later change of the limits still
// verifies the hashes already stored.
std::string hashPassword(std::string_view password);

// True when the password is the one the hash was made from. Anything that is not a hash string
// (an empty or NULL field) verifies nothing.
bool verifyPassword(std::string_view hash, std::string_view password);

} // namespace store
