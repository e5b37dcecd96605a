// The build date shown by "-v" and the banner, in the C library's date form ("Fri Jul 08 09:11:46
// 2011"). Only this file is compiled with the date, so a new date rebuilds nothing else.
#include "console/startup/session.h"

const char *BuildDateText()
{
    return TINKRA_BUILD_DATE;
}
