// The file steps on Win32 handles. Paths are wide throughout, and every one goes to the system in
// its long form (long_paths.hpp); files are opened sharing read, write and delete, as the notes'
// other readers (Obsidian, a sync client) expect.
#include "platform/file_io.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <random>

#include "common/utf8_path.hpp"
#include "platform/portable/flushes.hpp"
#include "platform/portable/temporaries.hpp"
#include "platform/windows/long_paths.hpp"
#include "platform/windows/system_error.hpp"

namespace fennick::file_io {
namespace {

using platform::long_path;
using platform::windows_error;

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(file.handle()); }
File::Handle to_handle(HANDLE h) { return reinterpret_cast<File::Handle>(h); }

OpenFault fault_of(DWORD code) {
    if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND) return OpenFault::missing_folder;
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return OpenFault::exists;
    return OpenFault::other;
}

struct Access {
    DWORD rights;
    DWORD disposition;
    DWORD flags;
};

Access access_of(OpenMode mode) {
    switch (mode) {
        case OpenMode::read: return {GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL};
        // A reparse point at the name is opened itself, then refused (see open_long).
        case OpenMode::read_no_follow:
            return {GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT};
        // Written at the end (see write_all); the data right also allows cutting a torn write off.
        case OpenMode::append: return {GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL};
        // CREATE_NEW fails on anything at the name; a reparse point there is never followed.
        case OpenMode::create_new:
            return {GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT};
    }
    return {GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL};
}

// The folder of the program's lock files: per user, outside every synced or shared folder.
std::filesystem::path local_lock_folder() {
    PWSTR raw = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw)) && raw) folder = raw;
    CoTaskMemFree(raw);
    std::error_code ec;
    if (folder.empty()) folder = std::filesystem::temp_directory_path(ec);
    // Nothing to flush: a lock file holds no data.
    for (const wchar_t* part : {L"Fennick", L"locks"}) {
        folder /= part;
        [[maybe_unused]] auto made = make_folder(folder);
    }
    return folder;
}

constexpr auto REPLACE_RETRY_TIME = std::chrono::seconds(2);
constexpr DWORD REPLACE_RETRY_PAUSE_MS = 20;

// No such file, or no such folder, drive or share on the way.
bool nothing_there(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_DRIVE ||
           code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

bool held_by_another_program(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

// The path of an open handle as the system resolved it.
Result<std::filesystem::path> final_path(HANDLE h) {
    std::wstring name(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    if (n >= name.size()) {
        name.resize(n);
        n = GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    }
    const DWORD code = GetLastError();
    if (n == 0 || n >= name.size()) return windows_error(code);
    name.resize(n);
    // The usual path, "C:\..." or "\\server\share\..."; the file steps make the long form again.
    if (name.size() > 6 && name.starts_with(L"\\\\?\\") && name[5] == L':') {
        name.erase(0, 4);
    } else if (name.starts_with(L"\\\\?\\UNC\\")) {
        name.erase(2, 6);
    }
    return std::filesystem::path(name);
}

// Where a link (a reparse point) leads, followed to the end; the link given in its long form.
// std::filesystem under MinGW sees no links, so the system is asked for the file it opens.
Result<std::filesystem::path> link_destination(const std::wstring& long_name) {
    HANDLE h = CreateFileW(long_name.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return windows_error(GetLastError());
    auto path = final_path(h);
    CloseHandle(h);
    return path;
}

}  // namespace

Result<void> File::close() {
    if (handle_ == invalid) return {};
    HANDLE h = reinterpret_cast<HANDLE>(std::exchange(handle_, invalid));
    if (!CloseHandle(h)) return windows_error(GetLastError());
    return {};
}

namespace {

// open_file of a path in its long form.
Result<File> open_long(const std::wstring& name, OpenMode mode, OpenFault* fault) {
    if (fault) *fault = OpenFault::none;
    const Access a = access_of(mode);
    HANDLE h = CreateFileW(name.c_str(), a.rights, SHARE_ALL, nullptr, a.disposition, a.flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (fault) *fault = fault_of(code);
        // A folder in the file's place answers "access denied"; say what it is.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (mode != OpenMode::create_new && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (fault) *fault = OpenFault::other;
            return Error::make("Is a directory");
        }
        return windows_error(code);
    }
    // OPEN_ALWAYS tells an existing file by ERROR_ALREADY_EXISTS.
    const bool created =
        mode == OpenMode::create_new || (mode == OpenMode::append && GetLastError() != ERROR_ALREADY_EXISTS);
    File file(to_handle(h), mode, created);
    // A pipe, a console or a device opened by name is no file to keep notes in.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        if (fault) *fault = OpenFault::other;
        return Error::make("not a regular file");
    }
    if (mode == OpenMode::read_no_follow) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(h, &info)) {
            const DWORD code = GetLastError();
            if (fault) *fault = OpenFault::other;
            return windows_error(code);
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (fault) *fault = OpenFault::other;
            return Error::make("a link, not followed");
        }
    }
    return file;
}

}  // namespace

Result<File> open_file(const std::filesystem::path& path, OpenMode mode, OpenFault* fault) {
    auto name = long_path(path);
    if (!name) {
        if (fault) *fault = OpenFault::other;
        return std::move(name).error();
    }
    return open_long(*name, mode, fault);
}

Result<std::filesystem::path> opened_path(File& file) { return final_path(handle_of(file)); }

bool hand_over_descriptor(File& file, const std::function<bool(int descriptor)>& take) {
    const int fd = _open_osfhandle(file.handle(), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        (void)file.close();
        return false;
    }
    file.release();  // the descriptor holds the handle now
    if (take(fd)) return true;
    _close(fd);
    return false;
}

Result<void> write_all(File& file, std::string_view bytes, size_t* written) {
    size_t done = 0;
    const auto report = [&] {
        if (written) *written = done;
    };
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD n = 0;
        BOOL ok;
        if (file.mode() == OpenMode::append) {
            // Offset all ones: at the end of the file as it is then, whoever wrote last.
            OVERLAPPED at_end{};
            at_end.Offset = 0xFFFFFFFF;
            at_end.OffsetHigh = 0xFFFFFFFF;
            ok = WriteFile(handle_of(file), bytes.data() + done, chunk, &n, &at_end);
        } else {
            ok = WriteFile(handle_of(file), bytes.data() + done, chunk, &n, nullptr);
        }
        if (!ok) {
            const DWORD code = GetLastError();
            report();
            return windows_error(code);
        }
        if (n == 0) {
            report();
            return Error::make("write accepted no bytes");
        }
        done += n;
    }
    report();
    return {};
}

Result<size_t> read_some(File& file, char* buffer, size_t size) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!ReadFile(handle_of(file), buffer, chunk, &n, nullptr)) return windows_error(GetLastError());
    return static_cast<size_t>(n);
}

Result<std::uint64_t> file_size(File& file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(file), &size)) return windows_error(GetLastError());
    return static_cast<std::uint64_t>(size.QuadPart);
}

Result<FileStamp> file_stamp(File& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_of(file), &info)) return windows_error(GetLastError());
    // The change time is not among the times above; copying and touching tools leave it to the system.
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handle_of(file), FileBasicInfo, &basic, sizeof basic))
        return windows_error(GetLastError());
    const auto wide = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    // FILETIME counts 100 ns from 1601.
    const auto since_1970_ns = [](std::int64_t ticks_since_1601) {
        constexpr std::int64_t from_1601_to_1970 = 116444736000000000;
        return (ticks_since_1601 - from_1601_to_1970) * 100;
    };
    const auto written =
        static_cast<std::int64_t>(wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return FileStamp{info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow),
                     wide(info.nFileSizeHigh, info.nFileSizeLow), since_1970_ns(written),
                     since_1970_ns(basic.ChangeTime.QuadPart)};
}

Result<FileStamp> file_stamp(const std::filesystem::path& path) {
    FENNICK_TRY_ASSIGN(const std::wstring name, long_path(path));
    // No access rights asked: only the attributes are read, whoever holds the file.
    HANDLE h = CreateFileW(name.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return windows_error(GetLastError());
    File file(to_handle(h), OpenMode::read);
    return file_stamp(file);
}

Result<PathKind> path_kind(const std::filesystem::path& path, bool* link_loop) {
    if (link_loop) *link_loop = false;
    const auto cannot_tell = [&](DWORD code) -> Result<PathKind> {
        if (nothing_there(code)) return PathKind::missing;
        // The system's answer for links that lead round; wine's too, for a loop of Unix links.
        if (link_loop) *link_loop = code == ERROR_CANT_RESOLVE_FILENAME;
        return windows_error(code);
    };
    FENNICK_TRY_ASSIGN(const std::wstring name, long_path(path));
    if (name.starts_with(L"\\\\.\\")) return PathKind::other;  // a device: CON, NUL, a pipe
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return cannot_tell(GetLastError());
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link: what it leads to.
        HANDLE h = CreateFileW(name.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return cannot_tell(GetLastError());
        BY_HANDLE_FILE_INFORMATION info{};
        const BOOL ok = GetFileInformationByHandle(h, &info);
        const DWORD code = GetLastError();
        CloseHandle(h);
        if (!ok) return windows_error(code);
        attributes = info.dwFileAttributes;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::folder : PathKind::file;
}

Result<void> make_folder(const std::filesystem::path& folder) {
    FENNICK_TRY_ASSIGN(const std::wstring name, long_path(folder));
    if (CreateDirectoryW(name.c_str(), nullptr)) return {};
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) {
        if (auto kind = path_kind(folder); kind && *kind == PathKind::folder) return {};
    }
    return windows_error(code);
}

Result<void> truncate_file(File& file, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(handle_of(file), FileEndOfFileInfo, &end, sizeof end))
        return windows_error(GetLastError());
    return {};
}

Result<void> sync_data(File& file, const std::filesystem::path& path) {
    if (!FlushFileBuffers(handle_of(file))) return windows_error(GetLastError());
    report_flushed(path);
    return {};
}

// NTFS keeps a folder's entries in its journal, and a folder's handle takes no FlushFileBuffers:
// there is nothing to flush, only the folder to find.
Result<void> sync_folder(const std::filesystem::path& folder) {
    const std::filesystem::path f = folder.empty() ? std::filesystem::path(".") : folder;
    FENNICK_TRY_ASSIGN(const std::wstring name, long_path(f));
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return windows_error(GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return windows_error(ERROR_DIRECTORY);
    report_flushed(f);
    return {};
}

void remove_stale_temporaries(const std::filesystem::path& folder, const std::filesystem::path& name) {
    const auto pattern = long_path(folder / L"*");
    if (!pattern) return;
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && is_temporary_of(found.cFileName, name)) {
            if (const auto stale = long_path(folder / found.cFileName)) DeleteFileW(stale->c_str());
        }
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path target = path;
    FENNICK_TRY_ASSIGN(std::wstring target_name, long_path(target));
    DWORD attributes = GetFileAttributesW(target_name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // Rewrite the file the link points at; replacing the link itself would detach it.
        FENNICK_TRY_ASSIGN(target, link_destination(target_name));
        FENNICK_TRY_ASSIGN(target_name, long_path(target));
        attributes = GetFileAttributesW(target_name.c_str());
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Error::make("not a regular file");

    remove_stale_temporaries(folder, target.filename());
    static constexpr wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::wstring temporary;
    File file;
    for (int attempt = 0; !file.is_open(); ++attempt) {
        std::wstring suffix;
        for (size_t i = 0; i < TEMPORARY_SUFFIX_LENGTH; ++i) suffix += letters[random() % (std::size(letters) - 1)];
        FENNICK_TRY_ASSIGN(temporary, long_path(folder / (temporary_prefix(target.filename()).native() + suffix)));
        OpenFault fault{};
        auto created = open_long(temporary, OpenMode::create_new, &fault);
        if (created) {
            file = std::move(*created);
        } else if (fault != OpenFault::exists || attempt >= 100) {
            return std::move(created).error();
        }
    }
    const auto abandon = [&](Error e) -> Result<void> {
        (void)file.close();
        DeleteFileW(temporary.c_str());
        return e;
    };
    if (auto w = write_all(file, bytes); !w) return abandon(std::move(w).error());
    if (!FlushFileBuffers(handle_of(file))) return abandon(windows_error(GetLastError()));
    if (auto c = file.close(); !c) return abandon(std::move(c).error());
    // The old file's attributes go onto the new one first: the rename below keeps none, and
    // ReplaceFileW does not everywhere (wine drops them).
    constexpr DWORD KEPT_ATTRIBUTES =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (exists && (attributes & KEPT_ATTRIBUTES) &&
        !SetFileAttributesW(temporary.c_str(), attributes & KEPT_ATTRIBUTES))
        return abandon(windows_error(GetLastError()));
    // ReplaceFileW keeps the old file's attributes, security, creation time and streams; a file
    // that is not there yet (or a system that cannot replace) gets a write-through rename.
    // Another program that reads the file (an editor, a sync client, a virus scanner) may hold it
    // for a moment without letting it be replaced: the swap is tried again for a while, and until
    // it succeeds the old file stays whole.
    const auto deadline = std::chrono::steady_clock::now() + REPLACE_RETRY_TIME;
    for (;;) {
        const bool replaced = exists && ReplaceFileW(target_name.c_str(), temporary.c_str(), nullptr,
                                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        if (replaced ||
            MoveFileExW(temporary.c_str(), target_name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            [[maybe_unused]] auto synced = sync_folder(folder);
            return {};
        }
        const DWORD code = GetLastError();
        if (!held_by_another_program(code) || std::chrono::steady_clock::now() >= deadline)
            return abandon(windows_error(code));
        Sleep(REPLACE_RETRY_PAUSE_MS);
    }
}

std::filesystem::path lock_file_path(std::string_view kind, std::string_view key) {
    static const std::filesystem::path folder = local_lock_folder();
    std::string name = "fennick-" + std::string(kind) + "-" + std::string(key) + ".lock";
    return folder / utf8_path(name);
}

Result<File> open_lock_file(const std::filesystem::path& path) {
    FENNICK_TRY_ASSIGN(const std::wstring name, long_path(path));
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return windows_error(GetLastError());
    File file(to_handle(h), OpenMode::read);
    if (GetFileType(h) != FILE_TYPE_DISK) return Error::make("not a regular file");
    return file;
}

Result<void> lock_file(File& file) {
    OVERLAPPED whole{};
    if (!LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return windows_error(GetLastError());
    return {};
}

void unlock_file(File& file) {
    OVERLAPPED whole{};
    UnlockFileEx(handle_of(file), 0, MAXDWORD, MAXDWORD, &whole);
}

std::uint64_t process_id() { return GetCurrentProcessId(); }

}  // namespace fennick::file_io
