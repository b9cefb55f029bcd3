// Whole-file replacement that a reader, a kill or a full disk never sees
// half done, and an advisory lock that keeps two processes off one file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sea {

// Writes the pieces, one after another, to "<path>.tmp" beside path, syncs
// it and renames it over path, so that path holds either its old content or
// all of the new. The new file gets `mode`. Returns 0, or the errno of the
// step that failed; path is then untouched and the temporary file removed.
int replace_file(const std::string& path, const std::vector<std::string_view>& pieces, mode_t mode);

// A piece of a file's new content: bytes in memory, or (with `fd` not -1)
// `length` bytes of the open file `fd` from `offset`, copied without
// passing through memory where the kernel can.
struct file_piece {
    std::string_view text;
    int fd = -1;
    off_t offset = 0;
    std::size_t length = 0;
};
// What tells one file at a path from another put there since: its
// identity, size and modification time; or that there is none.
struct file_state {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const file_state& o) const {
        return exists == o.exists &&
               (!exists || (dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns));
    }
};
file_state state_of(const struct stat& st);
file_state state_at(const std::string& path);  // not following a link

// With `expected`, path is replaced only while it holds the file (or the
// nothing) that `expected` describes, checked and replaced in one step
// where the file system can: otherwise EBUSY, and path keeps what another
// writer put there. `written` receives the state of the new file.
int replace_file(const std::string& path, const std::vector<file_piece>& pieces, mode_t mode,
                 const file_state* expected, file_state* written);

// An exclusive lock on a file, made when missing, held while the object
// lives (and by the kernel until the process ends, whatever ends it).
//
// A lock on a file excludes others only while every process finds that
// file at the path: a lock file deleted (a clean-up of dot files) or
// replaced lets the next process lock a new file at the same path. So the
// lock is taken twice: an flock on the file, checked after it is taken to
// be on the file the path names, and a name in the host's abstract socket
// namespace made from the folder's identity and the file's name, which no
// clean-up of files can remove and which the kernel frees when the process
// ends.
class file_lock {
public:
    enum outcome { locked, busy, unavailable };

    file_lock() = default;
    ~file_lock();
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;

    // `unavailable` when the file cannot be opened or made (a folder
    // without write permission, a symbolic link at the path); error() then
    // tells why.
    outcome acquire(const std::string& path);

    // Whether the path still names the locked file; when it no longer does
    // (deleted or replaced meanwhile), locks the file now at the path.
    outcome renew();

    int error() const { return failure; }

private:
    outcome lock_file();

    std::string path;
    int fd = -1;
    int name_fd = -1;
    int failure = 0;
};

} // namespace sea
