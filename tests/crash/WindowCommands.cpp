#include "Commands.h"
namespace tw::crash {
int recordWindowCommand(const QString &, const QString &, Recording &, const QString &) { return 3; }
}
