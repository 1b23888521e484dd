// For tests that point the state folder somewhere else within one process: forgets the log
// folder UFileLocator keeps, so the next call finds it again from the environment.
#pragma once

namespace UFileLocatorTesting {
void ForgetLogDirectory();
}
