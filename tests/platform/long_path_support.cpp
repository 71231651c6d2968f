/*
 * Makes this process act as if Windows refused plain paths past MAX_PATH, for tests of long-path
 * handling. WithoutLongPaths rewrites the import-table slots of every loaded module except
 * kernelbase that point at twelve file functions, so they reach checks instead. A check fails a
 * plain path whose full form is too long, sets ERROR_FILENAME_EXCED_RANGE and records the path,
 * while any "\\?\" path passes. The destructor puts the saved slots back. The helpers at the end
 * use "\\?\" paths only, so a test can set up and inspect long folders while the checks are
 * active.
 */
#include "long_path_support.hpp"

#include <windows.h>

#include <psapi.h>

#include <mutex>
#include <string_view>

#include "common/utf8_path.hpp"

namespace fennick::testing {
namespace {

// Guards refused_paths, which checks on any thread may append to while a test reads it.
std::mutex refused_lock;
std::vector<std::wstring> refused_paths;

// The length that the system's own check measures: the full path's.
std::wstring full_path(const wchar_t* path) {
    const DWORD size = GetFullPathNameW(path, 0, nullptr, nullptr);
    // When GetFullPathNameW fails, the path is measured as given.
    if (size == 0) return path;
    // The first call's size counts the terminating null, while the second call returns the length
    // without it, so the resize drops that null.
    std::wstring full(size, L'\0');
    full.resize(GetFullPathNameW(path, size, full.data(), nullptr));
    return full;
}

// True (the call goes on) unless `path` is a plain one past `limit` characters.
bool allowed(const wchar_t* path, size_t limit = MAX_PATH) {
    // A null path (such as no backup for ReplaceFileW) and any "\\?\" path pass. A plain path is
    // refused when its full form has limit characters or more: with MAX_PATH, 259 passes and 260
    // is refused.
    if (path == nullptr || std::wstring_view(path).starts_with(L"\\\\?\\")) return true;
    std::wstring full = full_path(path);
    if (full.size() < limit) return true;
    std::lock_guard lock(refused_lock);
    refused_paths.push_back(std::move(full));
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
}

// The system's own functions, reached without the patched import tables.
template <class F>
F real(const char* name) {
    // Looked up by name with GetProcAddress, not through this module's import table, which the
    // constructor rewrites to point at the checks; kernelbase first, then kernel32.
    HMODULE base = GetModuleHandleW(L"kernelbase.dll");
    FARPROC found = base ? GetProcAddress(base, name) : nullptr;
    if (!found) found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(found));
}

// Each check resolves its real function once, on its first call, into a function-local static,
// whose initialisation C++ makes thread-safe.
#define REAL(name) static const auto real_##name = real<decltype(&name)>(#name)

// Each check refuses before the real call and then returns that function's failure value
// (INVALID_HANDLE_VALUE, INVALID_FILE_ATTRIBUTES or FALSE), with the last error that allowed set.
HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flags, HANDLE model) {
    REAL(CreateFileW);
    if (!allowed(path)) return INVALID_HANDLE_VALUE;
    return real_CreateFileW(path, access, share, security, disposition, flags, model);
}
BOOL WINAPI create_directory(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
    REAL(CreateDirectoryW);
    // A new folder has the lower limit of MAX_PATH - 12, so it is refused from 248 characters on.
    return allowed(path, MAX_PATH - 12) && real_CreateDirectoryW(path, security);
}
DWORD WINAPI get_file_attributes(LPCWSTR path) {
    REAL(GetFileAttributesW);
    return allowed(path) ? real_GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
}
BOOL WINAPI get_file_attributes_ex(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
    REAL(GetFileAttributesExW);
    return allowed(path) && real_GetFileAttributesExW(path, level, data);
}
BOOL WINAPI set_file_attributes(LPCWSTR path, DWORD attributes) {
    REAL(SetFileAttributesW);
    return allowed(path) && real_SetFileAttributesW(path, attributes);
}
BOOL WINAPI delete_file(LPCWSTR path) {
    REAL(DeleteFileW);
    return allowed(path) && real_DeleteFileW(path);
}
BOOL WINAPI remove_directory(LPCWSTR path) {
    REAL(RemoveDirectoryW);
    return allowed(path) && real_RemoveDirectoryW(path);
}
BOOL WINAPI move_file_ex(LPCWSTR from, LPCWSTR to, DWORD flags) {
    REAL(MoveFileExW);
    // Both paths must be allowed, and && stops at the first refused one, so only that one is
    // recorded.
    return allowed(from) && allowed(to) && real_MoveFileExW(from, to, flags);
}
BOOL WINAPI replace_file(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                         LPVOID reserved) {
    REAL(ReplaceFileW);
    return allowed(replaced) && allowed(replacement) && allowed(backup) &&
           real_ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
}
HANDLE WINAPI find_first_file(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
    REAL(FindFirstFileW);
    return allowed(pattern) ? real_FindFirstFileW(pattern, found) : INVALID_HANDLE_VALUE;
}
HANDLE WINAPI find_first_file_ex(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID found, FINDEX_SEARCH_OPS search,
                                 LPVOID filter, DWORD flags) {
    REAL(FindFirstFileExW);
    return allowed(pattern) ? real_FindFirstFileExW(pattern, level, found, search, filter, flags)
                            : INVALID_HANDLE_VALUE;
}
BOOL WINAPI copy_file(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
    REAL(CopyFileW);
    return allowed(from) && allowed(to) && real_CopyFileW(from, to, fail_if_exists);
}

// An exported function's name and the check that takes its import slots.
struct Checked {
    const char* name;
    void* check;
};
const Checked CHECKED[] = {
    {"CreateFileW", reinterpret_cast<void*>(&create_file)},
    {"CreateDirectoryW", reinterpret_cast<void*>(&create_directory)},
    {"GetFileAttributesW", reinterpret_cast<void*>(&get_file_attributes)},
    {"GetFileAttributesExW", reinterpret_cast<void*>(&get_file_attributes_ex)},
    {"SetFileAttributesW", reinterpret_cast<void*>(&set_file_attributes)},
    {"DeleteFileW", reinterpret_cast<void*>(&delete_file)},
    {"RemoveDirectoryW", reinterpret_cast<void*>(&remove_directory)},
    {"MoveFileExW", reinterpret_cast<void*>(&move_file_ex)},
    {"ReplaceFileW", reinterpret_cast<void*>(&replace_file)},
    {"FindFirstFileW", reinterpret_cast<void*>(&find_first_file)},
    {"FindFirstFileExW", reinterpret_cast<void*>(&find_first_file_ex)},
    {"CopyFileW", reinterpret_cast<void*>(&copy_file)},
};

// EnumProcessModules puts the bytes needed for all modules in needed; when that exceeds the
// buffer, the buffer grows and the call is repeated. The last resize trims to the modules actually
// returned. Empty on failure, and then nothing is patched.
std::vector<HMODULE> loaded_modules() {
    std::vector<HMODULE> modules(256);
    DWORD needed = 0;
    for (;;) {
        if (!EnumProcessModules(GetCurrentProcess(), modules.data(),
                                static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed))
            return {};
        if (needed <= modules.size() * sizeof(HMODULE)) break;
        modules.resize(needed / sizeof(HMODULE));
    }
    modules.resize(needed / sizeof(HMODULE));
    return modules;
}

}  // namespace

WithoutLongPaths::WithoutLongPaths() {
    {
        std::lock_guard lock(refused_lock);
        // Each instance starts with an empty list of refused paths.
        refused_paths.clear();
    }
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll");
    for (const Checked& c : CHECKED) {
        // An import names the function by either module; the import table holds where it ends up.
        void* ends[2] = {reinterpret_cast<void*>(GetProcAddress(kernel32, c.name)),
                         kernelbase ? reinterpret_cast<void*>(GetProcAddress(kernelbase, c.name)) : nullptr};
        // Every loaded module is scanned, this test binary included, so file calls made from any
        // of them reach the checks.
        for (HMODULE module : loaded_modules()) {
            if (module == kernelbase) continue;  // the functions themselves
            auto* base = reinterpret_cast<BYTE*>(module);
            const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
                base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
            const IMAGE_DATA_DIRECTORY imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
            if (imports.VirtualAddress == 0) continue;
            // Walks the import descriptors up to the one whose Name is 0, and each descriptor's
            // bound thunk array (FirstThunk) up to its null entry.
            for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name;
                 ++d) {
                for (auto* t = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk); t->u1.Function; ++t) {
                    void** at = reinterpret_cast<void**>(&t->u1.Function);
                    // Only a slot holding a real address of c.name changes; once patched, it holds
                    // a check, so no later entry of CHECKED matches it again.
                    if (*at == nullptr || (*at != ends[0] && *at != ends[1])) continue;
                    DWORD protection = 0;
                    // The import table may be read-only, so the slot is made writable for the one
                    // write and its protection is restored; a slot that cannot be made writable is
                    // skipped.
                    if (!VirtualProtect(at, sizeof *at, PAGE_READWRITE, &protection)) continue;
                    // The old address is saved before the write, so the destructor can put it
                    // back.
                    slots_.push_back({at, *at});
                    *at = c.check;
                    VirtualProtect(at, sizeof *at, protection, &protection);
                }
            }
        }
    }
}

WithoutLongPaths::~WithoutLongPaths() {
    // Restores the slots in the reverse order of patching; a slot that cannot be made writable
    // keeps its check.
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
        DWORD protection = 0;
        if (!VirtualProtect(it->at, sizeof *it->at, PAGE_READWRITE, &protection)) continue;
        *it->at = it->was;
        VirtualProtect(it->at, sizeof *it->at, protection, &protection);
    }
}

// Returns a copy taken under the lock, so the caller can read it while checks keep adding.
std::vector<std::wstring> WithoutLongPaths::refused() {
    std::lock_guard lock(refused_lock);
    return refused_paths;
}

// Builds base\aaa…/bbb…\ccc…/ddd…\长路径 笔记 with four 60-character parts and mixed separators: 'a' is
// odd and gets "\", 'b' is even and gets "/". The parts add 244 characters to base, and the last
// part, with its space and non-ASCII letters, adds 7 more.
std::string long_folder(const std::filesystem::path& base) {
    std::string folder = path_utf8(base);
    for (char part = 'a'; part < 'e'; ++part) folder += (part % 2 ? "\\" : "/") + std::string(60, part);
    return folder + "\\长路径 笔记";
}

// Every "/" becomes "\", since a "\\?\" path is handed on without separators being converted;
// absolute must already be absolute.
std::wstring verbatim(const std::filesystem::path& absolute) {
    std::wstring p = absolute.native();
    for (wchar_t& c : p) {
        if (c == L'/') c = L'\\';
    }
    return L"\\\\?\\" + p;
}

// Reads the whole file through its "\\?\" name, which the checks let through; "(missing)" when the
// file cannot be opened.
std::string read_verbatim(const std::filesystem::path& path) {
    HANDLE h = CreateFileW(verbatim(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    CloseHandle(h);
    return bytes;
}

// CREATE_ALWAYS replaces an existing file; success needs every byte written and the handle closed.
bool write_verbatim(const std::filesystem::path& path, const std::string& bytes) {
    HANDLE h = CreateFileW(verbatim(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
    return CloseHandle(h) && ok;
}

bool make_folders_verbatim(const std::filesystem::path& folder) {
    const std::wstring name = verbatim(folder);
    // Creates each parent in turn; the search for "\" starts at index 7, past the one after "C:"
    // in "\\?\C:\", so the drive itself is never created. Failures for parents are ignored; only
    // the last call decides, and a folder that already exists counts as success.
    for (size_t at = name.find(L'\\', 7); at != std::wstring::npos; at = name.find(L'\\', at + 1)) {
        CreateDirectoryW(name.substr(0, at).c_str(), nullptr);
    }
    return CreateDirectoryW(name.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::vector<std::wstring> entries(const std::filesystem::path& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    // Lists through the pattern "\\?\folder\*", leaving out "." and ".."; empty when the folder
    // cannot be opened.
    HANDLE h = FindFirstFileW((verbatim(folder) + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

// Removes files and subfolders depth first, then the folder itself; every failure is ignored.
void remove_tree(const std::filesystem::path& folder) {
    for (const std::wstring& name : entries(folder)) {
        const std::filesystem::path entry = folder / name;
        const DWORD attributes = GetFileAttributesW(verbatim(entry).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            remove_tree(entry);
        } else {
            DeleteFileW(verbatim(entry).c_str());
        }
    }
    RemoveDirectoryW(verbatim(folder).c_str());
}

}  // namespace fennick::testing
