#include "LogReport.h"
