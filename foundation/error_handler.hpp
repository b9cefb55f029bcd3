// Process-wide registry mapping an exception type to a handler that may
// accept the error. The program registers none, so every error takes its
// default path.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "foundation/errors.hpp"
#include "foundation/spin_lock.hpp"
#include "foundation/writer.hpp"

class error_handler {
public:
    using handler_fn = std::function<bool(const sea::base_error&)>;

    static error_handler& instance();

    // Looks the exact type up under the lock, runs the handler outside it.
    template <class E>
    bool dispatch(const E& e) {
        return dispatch_key(key_of(typeid(E)), e);
    }

    // None of these returns. A handler that accepts an error has dealt with
    // its message, but the site that raised it cannot go on: the run then
    // ends with status -1 and nothing more printed.

    // configure_error / fatal_error: dispatch, else the run ends with
    // "Fatal error: %s\n" on this handler's writer and status -1 (a
    // sea::run_end, for the entry to carry out).
    [[noreturn]] void report_fatal(const sea::config_impl::configure_error& e);
    [[noreturn]] void handle(const sea::fatal_error& e);
    // A file_error or basic_error, or a kind of either: dispatched as its
    // family, else a copy of its own type is thrown (sea::run_to_end ends
    // the run with it).
    template <class E>
    [[noreturn]] void raise(const E& e) {
        static_assert(std::is_base_of<sea::basic_error, E>::value, "raise takes a file_error or basic_error");
        using family = typename std::conditional<std::is_base_of<sea::file_error, E>::value, sea::file_error,
                                                 sea::basic_error>::type;
        if (dispatch<family>(e)) end_accepted();
        throw e;
    }

    // Standard error until the run points it at the "--log-error-file" stream.
    void set_stream(FILE* stream) { writer.stream = stream; }
    sea::file_writer& out() { return writer; }

    ~error_handler();

private:
    error_handler();
    static std::string key_of(const std::type_info& t);
    bool dispatch_key(const std::string& key, const sea::base_error& e);
    [[noreturn]] void die(const sea::base_error& e);
    [[noreturn]] static void end_accepted();

    std::unordered_map<std::string, handler_fn> handlers;
    sea::file_writer writer;
    sea::spin_lock lock;
};
