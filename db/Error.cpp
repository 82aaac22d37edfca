/*
 * Builds the layer's Error, stamping each one with the action that was current on its thread when
 * it was raised. ActionName sets that action and restores the previous one on destruction, so
 * nested actions unwind like a stack. For provider failures the kind is worked out by
 * sqlite::kindOf.
 */
#include "db/Error.h"

#include "db/sqlite/Errors.h"

#include <utility>

namespace db {

namespace {

// Null outside any action. Only the pointer is kept, so the name must outlive its ActionName; each
// Error copies it into its own string.
thread_local const char* currentAction = nullptr;

} // namespace

Error::Error(ErrorKind kind, const std::string& description)
    : std::runtime_error(description),
      kind_(kind),
      code_(0),
      systemErrno_(0),
      action_(currentAction ? currentAction : "")
{
}

Error::Error(const std::string& description, int sqliteCode, int systemErrno)
    : std::runtime_error(description),
      kind_(sqlite::kindOf(sqliteCode, systemErrno, description)),
      code_(sqliteCode),
      systemErrno_(systemErrno),
      action_(currentAction ? currentAction : "")
{
}

Error::Error(ErrorKind kind, const std::string& description, std::string sqlState)
    : std::runtime_error(description),
      kind_(kind),
      code_(0),
      systemErrno_(0),
      sqlState_(std::move(sqlState)),
      action_(currentAction ? currentAction : "")
{
}

// Example: outer "sign up", then inner "check". Once the inner ends, Errors carry "sign up" again,
// provided ActionNames end in reverse order, as scoped objects do.
ActionName::ActionName(const char* name) : previous_(currentAction)
{
    currentAction = name;
}

ActionName::~ActionName()
{
    currentAction = previous_;
}

} // namespace db
