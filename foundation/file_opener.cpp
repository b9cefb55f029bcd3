/*
 * Keeps one process-wide table of streams that file options open, keyed by device and inode, so
 * that options naming one file share a single FILE* with a user count. open maps the special names
 * to standard streams, reuses an entry whose file already exists, or calls fopen and records the
 * result. release decrements the count and closes the stream at zero, and the table's destructor
 * closes whatever is left at exit. A spin lock guards every table access and is dropped before
 * each raise, because raise never returns.
 */
#include "foundation/file_opener.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>

#include "foundation/error_handler.hpp"
#include "foundation/spin_lock.hpp"

namespace sea::config_impl {

namespace {

// flags holds the mode_flags of the first open and is compared on every reuse; users counts open
// calls not yet released.
struct open_file {
    unsigned flags;
    FILE* stream;
    int users;
};

// A file's identity: inode numbers repeat across file systems.
struct file_id {
    dev_t device;
    ino_t inode;
    bool operator==(const file_id& o) const { return device == o.device && inode == o.inode; }
};

struct file_id_hash {
    std::size_t operator()(const file_id& id) const {
        return std::hash<ino_t>()(id.inode) * 31 + std::hash<dev_t>()(id.device);
    }
};

file_id id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

class file_cache {
public:
    ~file_cache() {
        for (auto& entry : files) std::fclose(entry.second.stream);
    }

    std::unordered_map<file_id, open_file, file_id_hash> files;
    spin_lock lock;
};

file_cache& cache() {
    // Built on first call; atexit routines registered after this point run before its destructor
    // closes the streams.
    static file_cache table;
    return table;
}

// open returns these streams without a table entry, so release must not close them.
bool is_standard(FILE* s) { return s == stdin || s == stdout || s == stderr; }

[[noreturn]] void refuse(const char* path, const char* mode) {
    error_handler::instance().raise(file_error::open_failure(path, mode));
}

} // namespace

// Example: "rb" gives 1|16 = 17 and "w+" gives 2|8 = 10, so opening one file as "r+" and then as
// "w+" is refused.
unsigned mode_flags(const char* mode) {
    unsigned flags = 0;
    if (std::strchr(mode, 'r')) flags |= 1;
    if (std::strchr(mode, 'w')) flags |= 2;
    if (std::strchr(mode, 'a')) flags |= 4;
    if (std::strchr(mode, '+')) flags |= 8;
    if (std::strchr(mode, 'b')) flags |= 16;
    return flags;
}

FILE* file_opener::open(const char* path, const char* mode) {
    if (!path || !*path || std::strcmp(path, "null") == 0) {
        path = "/dev/null";
    } else if (std::strcmp(path, "stdin") == 0) {
        return stdin;
    } else if (std::strcmp(path, "stdout") == 0) {
        return stdout;
    } else if (std::strcmp(path, "stderr") == 0) {
        return stderr;
    } else if (std::strcmp(path, "-") == 0) {
        // With "r", "-" is stdin; with "w" or "a", it is stdout.
        if (!std::strpbrk(mode, "wa+")) return stdin;
        if (!std::strpbrk(mode, "r+")) return stdout;
    }

    const unsigned flags = mode_flags(mode);
    struct stat st;
    // The file is looked up before fopen, so a second "w" open shares the first stream instead of
    // truncating the file again.
    const bool exists = ::stat(path, &st) == 0;
    file_cache& table = cache();
    table.lock.lock();
    if (exists) {
        auto it = table.files.find(id_of(st));
        if (it != table.files.end()) {
            if (it->second.flags != flags) {
                // The lock is released before refuse, whose raise throws and would otherwise leave
                // it held.
                table.lock.unlock();
                refuse(path, mode);
            }
            ++it->second.users;
            FILE* shared = it->second.stream;
            table.lock.unlock();
            return shared;
        }
    }
    // fopen runs under the lock, so two threads cannot both open one new file and record two
    // entries.
    FILE* stream = std::fopen(path, mode);
    if (!stream) {
        table.lock.unlock();
        refuse(path, mode);
    }
    struct stat opened;
    // The key comes from the opened stream, since a newly created file has no identity before
    // fopen. If fstat fails, the stream is returned without an entry, and release then leaves it
    // alone.
    if (::fstat(fileno(stream), &opened) == 0) table.files.emplace(id_of(opened), open_file{flags, stream, 1});
    table.lock.unlock();
    return stream;
}

void file_opener::release(FILE* stream) {
    if (!stream || is_standard(stream)) return;
    file_cache& table = cache();
    table.lock.lock();
    for (auto it = table.files.begin(); it != table.files.end(); ++it) {
        if (it->second.stream != stream) continue;
        // Other users remain, so only the count drops.
        if (--it->second.users > 0) break;
        table.files.erase(it);
        // fclose runs after the lock is released, so other threads are not held up by closing.
        table.lock.unlock();
        std::fclose(stream);
        return;
    }
    table.lock.unlock();
}

int file_opener::users(FILE* stream) {
    file_cache& table = cache();
    table.lock.lock();
    int n = 0;
    for (const auto& entry : table.files)
        if (entry.second.stream == stream) n = entry.second.users;
    table.lock.unlock();
    return n;
}

void file_opener::prepare() { cache(); }

namespace {

// The name a stream was opened under, for messages.
std::string stream_name(FILE* stream) {
    char name[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(::fileno(stream));
    // One byte is reserved because readlink does not add a terminator; the fd link text itself
    // serves when readlink fails.
    const ssize_t n = ::readlink(link.c_str(), name, sizeof name - 1);
    return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : link;
}

} // namespace

void check_written(FILE* stream, const char* what) {
    if (!stream) return;
    const bool flushed = std::fflush(stream) == 0;
    // errno is saved at once, before ferror or string building can overwrite it.
    const int reason = errno;
    // ferror also catches a write that failed earlier even when this flush succeeds.
    if (flushed && !std::ferror(stream)) return;
    std::string message = std::string(what) + " could not be written in full to \"" + stream_name(stream) + "\"";
    if (!flushed) message += std::string(": ") + std::strerror(reason);
    error_handler::instance().raise(basic_error(message));
}

bool same_file(FILE* a, FILE* b) {
    if (!a || !b) return false;
    if (a == b) return true;
    struct stat sa, sb;
    return ::fstat(::fileno(a), &sa) == 0 && ::fstat(::fileno(b), &sb) == 0 && id_of(sa) == id_of(sb);
}

} // namespace sea::config_impl
