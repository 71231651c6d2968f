#pragma once
// Paths past 260 characters in the Windows tests: the limit that Windows has and wine has not, and
// files and folders past it read, written and removed apart from the code under test.
#include <filesystem>
#include <string>
#include <vector>

namespace fennick::testing {

// Windows as a program finds it with long paths switched off, which is how it comes: the file calls
// refuse a plain path of 260 characters or more (a new folder's of 248 or more) with "The filename
// or extension is too long", and only the "\\?\" form goes past that. While this lives, the file
// calls of every module of the process (the program's own, the C library's) go through that check.
class WithoutLongPaths {
public:
    WithoutLongPaths();
    ~WithoutLongPaths();
    WithoutLongPaths(const WithoutLongPaths&) = delete;
    WithoutLongPaths& operator=(const WithoutLongPaths&) = delete;

    // The plain paths refused since it began, in their full form.
    static std::vector<std::wstring> refused();

private:
    struct Slot {
        void** at;
        void* was;
    };
    std::vector<Slot> slots_;
};

// A folder past 300 characters below `base`, with "/" between some parts as the shell writes them.
std::string long_folder(const std::filesystem::path& base);

// The "\\?\" form of an absolute path.
std::wstring verbatim(const std::filesystem::path& absolute);
// The file's bytes, or "(missing)".
std::string read_verbatim(const std::filesystem::path& path);
bool write_verbatim(const std::filesystem::path& path, const std::string& bytes);
bool make_folders_verbatim(const std::filesystem::path& folder);
// The names in a folder, "." and ".." left out.
std::vector<std::wstring> entries(const std::filesystem::path& folder);
// std::filesystem's removal stops at 260 characters.
void remove_tree(const std::filesystem::path& folder);

}  // namespace fennick::testing
