// A start of a program, for the single-instance tests: claims the id given, waiting for a holder up
// to WAIT_MS, and ends with 0 when it handed over to a running holder, 1 when it became the holder
// itself, 2 when it gave up on the holder (its error on stderr), 3 when nobody could be asked. With
// --hold, once it is the holder it says "holding" on stdout and serves requests until the first,
// at which it ends with 4 without answering: a holder that ends while a later start waits.
//   later_start ID WAIT_MS [--hold]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/single_instance.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--hold") != 0)) return 5;
    const bool hold = argc == 4;
#ifndef _WIN32
    QCoreApplication app(argc, argv);  // the session bus's objects are served on its loop
#endif
    const std::chrono::milliseconds wait{std::stoll(argv[2])};
    auto claim = fennick::platform::claim_single_instance(
        argv[1], [] { std::_Exit(4); }, wait);
    if (!claim) {
        std::fprintf(stderr, "%s\n", claim.error().full().c_str());
        return 2;
    }
    switch (claim->claim) {
        case fennick::platform::InstanceClaim::handed_over: return 0;
        case fennick::platform::InstanceClaim::unknown:
            std::fprintf(stderr, "%s\n", claim->unknown_because.c_str());
            return 3;
        case fennick::platform::InstanceClaim::first: break;
    }
    if (!hold) return 1;
    std::printf("holding\n");
    std::fflush(stdout);
#ifdef _WIN32
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 6;
#else
    return app.exec() == 0 ? 6 : 7;
#endif
}
