#include "TestLog.h"
