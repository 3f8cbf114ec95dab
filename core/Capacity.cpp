#include "Capacity.h"
