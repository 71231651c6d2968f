#pragma once
// The two versions of every file that the crash writer alternates between: a file killed mid-save
// must afterwards hold one of them exactly.
#include <filesystem>
#include <string>

#include "settings/defaults.hpp"
#include "settings/settings_records.hpp"

namespace fennick::stress {

constexpr int NOTES = 3;

// Version 1 is much larger, so a kill often lands inside its write.
inline AppSettings settings_version(int v) {
    AppSettings s = default_app_settings();
    s.save_dir = v == 0 ? "/notes/small" : "/notes/large";
    if (v == 1)
        for (int i = 0; i < 2000; ++i) s.tags.push_back("tag-" + std::to_string(i));
    return s;
}

inline std::string note_version(int note, int v) {
    std::string text = "# note " + std::to_string(note) + " version " + std::to_string(v) + "\n\n";
    const int records = v == 0 ? 20 : 4000;
    for (int i = 0; i < records; ++i)
        text +=
            "- 09:" + std::to_string(10 + i % 50) + " #v" + std::to_string(v) + " record " + std::to_string(i) + "\n";
    return text;
}

inline std::filesystem::path note_file(const std::filesystem::path& root, int note) {
    return root / "notes" / ("2026-01-0" + std::to_string(note + 1) + ".md");
}

}  // namespace fennick::stress
