// Ending the process by a signal's own default action.
#include "platform/signal_default.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>

void pl_end_by_signal(int signo)
{
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signo, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signo);
    _exit(128 + signo);
}
