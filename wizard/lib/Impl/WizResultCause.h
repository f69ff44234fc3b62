#pragma once
// Chains a second failure to a first as its cause: the target keeps its code and
// gains the line "because of (<code>) "<name>" in <location>\n\t<cause's message>".

#include "runtime/Shared/Code/QvResult.h"

// Pass QV_LOCATION.
void appendCause(QvResult& target, const QvResult& cause, const char* file, int32 line, const char* function);
