/*
 * Turns the first stop signal into a flag that a command can poll, and ends the process by that
 * same signal only when EndIfRequested is called. The handler and the class share the flag and the
 * saved signal actions through file-wide variables, as a signal handler receives no object.
 */
#include "cli/interruption.h"

#include "cli/messages.h"
#include "cli/output.h"

#include <signal.h>

#include <csignal>
#include <cstring>
#include <iterator>

namespace talver::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// 0 can mean "nothing asked", as no signal has that number.
volatile std::sig_atomic_t gRequested = 0;

extern "C" void OnSignal(int number) {
    if (gRequested == 0) {
        gRequested = number;
        return;
    }
    // A second write to a closed pipe is no one asking again.
    if (number == SIGPIPE)
        return;
    ::signal(number, SIG_DFL);
    ::raise(number);
}

struct sigaction gBefore[std::size(kSignals)];

}  // namespace

// A signal the caller ignores (nohup, a background job of a script) stays
// ignored.
Interruption::Interruption() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, a read or write the signal interrupts is generally resumed instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t k = 0; k < std::size(kSignals); ++k) {
        ::sigaction(kSignals[k], nullptr, &gBefore[k]);
        if (gBefore[k].sa_handler != SIG_IGN)
            ::sigaction(kSignals[k], &action, nullptr);
    }
}

Interruption::~Interruption() {
    for (std::size_t k = 0; k < std::size(kSignals); ++k)
        ::sigaction(kSignals[k], &gBefore[k], nullptr);
}

bool Interruption::requested() const { return gRequested != 0; }

void Interruption::EndIfRequested() const {
    const int number = gRequested;
    if (number == 0)
        return;
    Complain(Tr("прервано сигналом SIG%1: файлы, до которых не дошла очередь, остались прежними")
                 .arg(QLatin1String(sigabbrev_np(number))));
    ::signal(number, SIG_DFL);
    ::raise(number);
}

}  // namespace talver::cli
