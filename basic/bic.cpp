// The one interpreter context pointer.
#include "basic/bic.h"

BIC *bic = nullptr;
