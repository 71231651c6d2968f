// The answers the program's commands give in this session's home (its settings file, folders and
// credential store), written as DIR/<command>.json for the bare page that stands in for the
// program: its pages then show what the program's pages show.
//   fennick_command_answers DIR COMMAND...
#include <cstdio>
#include <fstream>
#include <string>

#include "bench_support.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fennick_command_answers DIR COMMAND...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const fennick::CommandAnswer answer = fennick::bench::call_command(argv[i], "{}");
        if (!answer.ok) {
            std::fprintf(stderr, "%s: %s\n", argv[i], answer.json.c_str());
            return 1;
        }
        std::ofstream(std::string(argv[1]) + "/" + argv[i] + ".json", std::ios::binary) << answer.json;
    }
    return 0;
}
