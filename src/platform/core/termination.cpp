#include "platform/core/termination.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

namespace kel {
namespace {

// Made before the handlers are installed: a handler may only write what is ready.
char message[128];
int messageLength = 0;

void endOnSignal(int signalNumber) {
    (void)!write(STDERR_FILENO, message, messageLength);
    _exit(128 + signalNumber);
}

}  // namespace

void endOnTerminationSignals(const char* programName) {
    messageLength = std::snprintf(message, sizeof message, "%s: ended by a signal\n", programName);
    if (messageLength >= int(sizeof message)) messageLength = sizeof message - 1;
    struct sigaction action {};
    action.sa_handler = endOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM}) sigaction(signalNumber, &action, nullptr);
}

}  // namespace kel
