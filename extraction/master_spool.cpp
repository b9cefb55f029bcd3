#include "extraction/master_spool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

master_spool::~master_spool() {
    if (fd >= 0) ::close(fd);
}

void master_spool::open(const std::string& folder) {
    const std::string where = folder.empty() ? "." : folder;
    fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return;
    // A file system without unnamed files: a named one, removed at once.
    std::string name = where + "/.korvex-spool-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
}

master_spool::range master_spool::put(std::string_view text) {
    range r{size, text.size(), false};
    std::size_t done = 0;
    while (fd >= 0 && writable && done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, size + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (fd >= 0 && writable && done == text.size()) {
        size += static_cast<off_t>(text.size());
        return r;
    }
    // The disk is full: this text, and the ones after it, in memory; the
    // texts in the file are still read from it.
    writable = false;
    r = {static_cast<off_t>(memory.size()), text.size(), true};
    memory.append(text);
    return r;
}

std::string master_spool::get(const range& r) const {
    if (r.in_memory) return memory.substr(static_cast<std::size_t>(r.offset), r.length);
    std::string text(r.length, '\0');
    std::size_t done = 0;
    while (done < r.length) {
        const ssize_t n = ::pread(fd, text.data() + done, r.length - done, r.offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::string();  // unreadable: read back as damaged
        done += static_cast<std::size_t>(n);
    }
    return text;
}

sea::file_piece master_spool::piece(const range& r) const {
    if (r.in_memory) return sea::file_piece{std::string_view(memory).substr(static_cast<std::size_t>(r.offset), r.length)};
    return sea::file_piece{{}, fd, r.offset, r.length};
}
