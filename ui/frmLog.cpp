#include "frmLog.h"
