/*
 * Builds the messages of two error kinds into a 1024-byte stack buffer with snprintf and
 * constructs the error from that text; a message longer than the buffer is cut to 1023 characters
 * rather than overflowing.
 */
#include "foundation/errors.hpp"

#include <cstdio>

namespace sea {

namespace {
constexpr std::size_t message_buffer = 1024;
}

file_error file_error::open_failure(const std::string& path, const std::string& mode) {
    char buf[message_buffer];
    std::snprintf(buf, sizeof buf, "cannot open file \"%s\" with flag \"%s\"\n", path.c_str(), mode.c_str());
    return file_error(buf);
}

namespace config_impl {
// Picks the second line by the word's shape: "-x" counts as a missing option, while "-" or
// "mesh.dat" counts as a stray operand. Both branches print the word twice.
configure_error configure_error::unknown_argument(const std::string& word) {
    char buf[message_buffer];
    // The second line says what the word would have to be.
    if (!word.empty() && word[0] == '-' && word.size() > 1)
        std::snprintf(buf, sizeof buf,
                      "unknown argument '%s'\nkorvex has no option '%s': docs/usage.md lists the options, and a run "
                      "needs at least \"-f FILE\", its geometry file\n",
                      word.c_str(), word.c_str());
    else
        std::snprintf(buf, sizeof buf,
                      "unknown argument '%s'\n'%s' is no option: a geometry file is named once, after \"-f\" "
                      "(docs/usage.md lists the options)\n",
                      word.c_str(), word.c_str());
    return configure_error(buf);
}
} // namespace config_impl

} // namespace sea
