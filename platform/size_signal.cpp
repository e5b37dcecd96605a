// SIGXFSZ ignored for the life of the console.
#include "platform/size_signal.h"

#include <csignal>

bool pl_file_size_signal_ignore()
{
    struct sigaction action{};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGXFSZ, &action, nullptr) == 0;
}
