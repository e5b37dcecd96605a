// The verbosity level the console's diagnostics read from the interpreter's option "v".
#include "console/diagnostics/dg_verbosity.h"

#include "basic/bic.h"

int32_t dg_verbosity()
{
    return bic != nullptr ? bic->options[static_cast<unsigned char>('v')] : 0;
}
