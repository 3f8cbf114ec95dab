#include "Chemistry.h"
