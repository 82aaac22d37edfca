#include "db/Error.h"

namespace db {

namespace {

thread_local const char* currentAction = nullptr;

} // namespace

Error::Error(const std::string& description, int code, int systemErrno)
    : std::runtime_error(description),
      code_(code),
      systemErrno_(systemErrno),
      action_(currentAction ? currentAction : "")
{
}

ActionName::ActionName(const char* name) : previous_(currentAction)
{
    currentAction = name;
}

ActionName::~ActionName()
{
    currentAction = previous_;
}

} // namespace db
