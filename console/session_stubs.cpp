// Stand-ins for console functions that the session calls and whose tables do not exist yet.
// Remove one as soon as the real one lands.
#include "console/session.h"

// Binds nothing until the special-symbol tables exist.
void BindGlobalSymbols() {}
