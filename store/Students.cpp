#include "store/Students.h"
