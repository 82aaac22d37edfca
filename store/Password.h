// Passwords are kept only as Argon2id hash strings: hashed on the way in, verified on the way
// back, never compared as text and never written to the records file.
#pragma once

#include "db/Error.h"

#include <cstdint>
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

// The work a hash string asks of its verification: passes over memory, and the memory in KiB.
struct HashWork {
    std::uint64_t passes;
    std::uint64_t memoryKiB;
};

// The most a stored hash may ask: twice what the program's own hashes ask. The hash string
// chooses the work of its own verification, and a row asking for thousands of passes or
// gigabytes (only someone who can write the file can plant one) would hold the log-in for
// minutes or take the machine's memory.
HashWork mostHashWork();

// True when the password is the one the hash was made from. Anything that is not a hash string
// (an empty or NULL field) verifies nothing; nor does a hash asking for more than mostHashWork(),
// which is refused before any work, with a line on standard error.
bool verifyPassword(std::string_view hash, std::string_view password);

} // namespace store
