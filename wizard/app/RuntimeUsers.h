#pragma once
// Starts and stops the runtime once per process however many entry points use
// it: a process-wide count of runtime users under one lock. The first user runs
// the runtime initialisers, the last one the shutdown functions.

#include "runtime/Shared/Code/QvResult.h"

namespace RuntimeUsers {

// Counts the caller as a user and, for the first, runs the initialisers: their
// result (a failure when one failed). The caller calls release in every case.
QvResult acquire();
// Counts the caller out; at zero (or below) runs the shutdown functions.
void release();
// The number of users now.
int32 count();

} // namespace RuntimeUsers
