// The headers of the neighbouring interpreter and console modules that the executor calls:
// built-in functions, arrays and matrices, channels and input/output, instrument statements.
#pragma once

#include "basic/arrays.h"
#include "basic/channel_io.h"
#include "basic/functions.h"
#include "basic/mat.h"
#include "console/inst_stmts.h"
