#include "LooseValue.h"
