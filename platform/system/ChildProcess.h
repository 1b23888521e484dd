// What a child process needs between fork and exec.
#pragma once

// Marks every descriptor from 3 up close-on-exec, so that the program the child execs
// inherits only its standard streams. Async-signal-safe: may run between fork and exec.
void CloseOnExecFrom3();
