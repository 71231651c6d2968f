// The child of the crash-safety test: saves the settings and rewrites every note in a loop,
// alternating between two versions, until it is killed. Writes one byte to standard output once
// it is about to start writing, so the parent kills it while it writes rather than while it loads.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "crash_contents.hpp"
#include "fakes/fake_known_folders.hpp"
#include "settings/settings_file.hpp"
#include "storage/note_files.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: stress_crash_writer <root> <first version>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    int v = std::atoi(argv[2]) & 1;
    fennick::fake::known_folders().roaming = root / "config";
    const auto path = fennick::settings_path();
    if (!path) return 3;
    const char ready = 'r';
    if (::write(1, &ready, 1) != 1) return 4;
    for (;;) {
        v ^= 1;
        if (auto s = fennick::save_settings_file(*path, fennick::stress::settings_version(v)); !s) {
            std::fprintf(stderr, "settings save failed: %s\n", s.error().full().c_str());
            return 5;
        }
        for (int n = 0; n < fennick::stress::NOTES; ++n) {
            if (auto w =
                    fennick::rewrite_note(fennick::stress::note_file(root, n), fennick::stress::note_version(n, v));
                !w) {
                std::fprintf(stderr, "note rewrite failed: %s\n", w.error().full().c_str());
                return 6;
            }
        }
    }
}
