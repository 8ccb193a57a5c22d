// Resolving procedure instances for the calls that take procedures.
#pragma once

#include <win16/kernel.h>

namespace win16::kernel {

// The procedure behind p: p itself when it is no instance, the bound
// procedure for a live instance; false for an instance already freed.
bool resolveProcedure(FARPROC p, FARPROC& procedure);

}  // namespace win16::kernel
