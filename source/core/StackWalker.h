#pragma once

/// Prints the calling thread's stack to standard output, bypassing the log indentation so the
/// frames stay readable even when the log is deeply nested.
void printTrace();
