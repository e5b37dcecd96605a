// The pager that long help texts go through on a terminal: the command line in $PAGER (run by
// /bin/sh, as pagers are), else "more".
#include "platform/pager.h"

#include <cstdlib>

#include "platform/process.h"

std::string pl_pager_command()
{
    const char *pager = std::getenv("PAGER");
    return pager != nullptr && *pager != '\0' ? pager : "more";
}

FILE *pl_pager_open()
{
    return popen(pl_pager_command().c_str(), "w");
}

void pl_pager_close(FILE *pager)
{
    if (pager != nullptr)
        pclose(pager);
}

int pl_pager_show_file(const std::string &path)
{
    int status = 0;
    return pl_run_program({"/bin/sh", "-c", pl_pager_command() + " \"$1\"", "sh", path}, true, &status);
}
