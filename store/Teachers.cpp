#include "store/Teachers.h"
