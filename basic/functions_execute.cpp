// The execute built-in function: runs a command through the system's command interpreter.
#include <cstdio>
#include <cstring>
#include <string>

#include "basic/bic.h"
#include "basic/functions.h"
#include "basic/functions_internal.h"
#include "basic/held_write.h"
#include "basic/repl_io.h"
#include "core/util_string.h"
#include "core/host_util.h"

int FuncExecute1(int32_t id, void *result, void *a1)
{
    if (id != FN_EXECUTE)
        return 0;
    std::string command = *static_cast<char **>(a1);
    u_str_trim(command.data());
    command.resize(std::strlen(command.c_str()));
    if (command.empty()) {
        *static_cast<int32_t *>(result) = 1;
        return 1;
    }
    HeldFlush(&bic->out, OnStop::Raise);   // what was written so far comes before the command's own output
    // Running the text is the job of this function: the program asks for it.
    *static_cast<int32_t *>(result) = u_run_command(command.c_str(), 1);
    ReportChildEndedAtBreak(command.c_str());
    return 1;
}
