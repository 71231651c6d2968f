#pragma once
// Writes to a daily note are serialised by NOTE_FILE_LOCK inside this process and by an advisory
// lock on a lock file outside the notes folder between processes (a second running instance).
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace fennick::file_io {
class File;
}

namespace fennick {

// One lock for all notes; held only across file operations.
extern std::mutex NOTE_FILE_LOCK;

// Holds NOTE_FILE_LOCK and the cross-process lock of one note until destroyed.
// Acquiring never fails: when the lock file cannot be used the process lock alone is held. Never
// nested: NOTE_FILE_LOCK is not recursive, so a second one on the same thread would deadlock.
class NoteWriteLock {
public:
    explicit NoteWriteLock(const std::filesystem::path& note_path);
    ~NoteWriteLock();
    NoteWriteLock(const NoteWriteLock&) = delete;
    NoteWriteLock& operator=(const NoteWriteLock&) = delete;

    // True when the calling thread holds a NoteWriteLock on this note.
    static bool held_by_this_thread(const std::filesystem::path& note_path);

private:
    std::unique_lock<std::mutex> process_lock_;
    std::string lock_file_;
    file_io::File* locked_ = nullptr;  // the cached lock file, while this holds its lock
};

// The cross-process part alone, for a writer whose caller holds NOTE_FILE_LOCK but no
// NoteWriteLock. Does nothing when the thread already holds the note's NoteWriteLock.
class NoteFileFlock {
public:
    explicit NoteFileFlock(const std::filesystem::path& note_path);
    ~NoteFileFlock();
    NoteFileFlock(const NoteFileFlock&) = delete;
    NoteFileFlock& operator=(const NoteFileFlock&) = delete;

private:
    std::unique_ptr<file_io::File> file_;  // locked while held
};

// Where the cross-process lock file of a note lives (see file_io::lock_file_path), named from a
// hash of the note's canonical path.
std::filesystem::path note_lock_file_path(const std::filesystem::path& note_path);

}  // namespace fennick
