#include "Resurfacing.h"
