#include "Stabilizer.h"
