// Symbol-table details shared with the tree-based variable creation.
#pragma once

#include <cstdint>

#include "basic/symbol.h"

// The variable an identifier node of that op creates at its first use: a Real Var for <id>, an
// Int Var for <intid>, else a String of capacity 32 holding the empty text.
Symbol *CreateVariableNamed(const char *name, uint32_t op);
