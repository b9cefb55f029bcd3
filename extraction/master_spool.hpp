// Where the resume file keeps the encoded statistics of its masters while
// the run lasts: a file without a name in the resume file's folder, so that
// a document of a thousand masters costs the run no memory, and a master
// that did not change is copied from it into each new document, never
// encoded again. Where no such file can be made or written (a full disk),
// the texts stay in memory instead.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/file_replace.hpp"

class master_spool {
public:
    struct range {
        off_t offset = 0;
        std::size_t length = 0;
        bool in_memory = false;
    };

    master_spool() = default;
    ~master_spool();
    master_spool(const master_spool&) = delete;
    master_spool& operator=(const master_spool&) = delete;

    // Makes the file in `folder` ("" is the working directory); without
    // one, every text is kept in memory.
    void open(const std::string& folder);

    range put(std::string_view text);
    std::string get(const range& r) const;
    // The text of r as a piece of a new file; valid until the next put.
    sea::file_piece piece(const range& r) const;

private:
    int fd = -1;
    bool writable = true;
    off_t size = 0;
    std::string memory;
};
