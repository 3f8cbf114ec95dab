#include "PoolShape.h"
