#include "foundation/ConfigureLog.h"

// Nothing to configure beyond what ULog4Cpp::Init sets up.
void ConfigureLog() {}
