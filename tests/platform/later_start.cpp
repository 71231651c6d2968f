// A later start of a program, for the single-instance tests: claims the id given and ends with 0
// when it handed over to a running holder, 1 when it became the holder itself, 2 on a failure.
#include <cstdio>

#include "platform/single_instance.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 3;
    auto claim = fennick::platform::claim_single_instance(argv[1], [] {});
    if (!claim) {
        std::fprintf(stderr, "%s\n", claim.error().message().c_str());
        return 2;
    }
    return *claim == fennick::platform::InstanceClaim::handed_over ? 0 : 1;
}
