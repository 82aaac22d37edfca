#include "store/Accounts.h"
