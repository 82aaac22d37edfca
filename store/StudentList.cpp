#include "store/StudentList.h"
