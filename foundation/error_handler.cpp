/*
 * Sends errors to handlers registered under their type's name, and ends the run when none accepts
 * them. The one handler is a function-local static built after the open-file table is prepared,
 * and its stderr writer is flushed when it is destroyed. A fatal error goes to dispatch first:
 * when that accepts it, the run ends with its message already written; otherwise with "Fatal
 * error: " and the error's text.
 */
#include "foundation/error_handler.hpp"

#include "foundation/file_opener.hpp"
#include "foundation/run_end.hpp"

error_handler& error_handler::instance() {
    // The handler's writer may point at an option stream; it is flushed on
    // destruction, which must come before the open-file table closes it.
    sea::config_impl::file_opener::prepare();
    static error_handler handler;
    return handler;
}

error_handler::error_handler() : writer(stderr) { handlers.max_load_factor(1.0f); }

error_handler::~error_handler() { writer.flush(); }

std::string error_handler::key_of(const std::type_info& t) {
    const char* name = t.name();
    // A leading '*' is dropped, so that names differing only by it share one key.
    if (*name == '*') ++name;
    return name;
}

bool error_handler::dispatch_key(const std::string& key, const sea::base_error& e) {
    // The handler is copied out under the lock and called after the lock is released, so the lock
    // is not held while it runs.
    handler_fn fn;
    lock.lock();
    auto it = handlers.find(key);
    if (it != handlers.end()) fn = it->second;
    lock.unlock();
    return fn ? fn(e) : false;
}

void error_handler::die(const sea::base_error& e) {
    sea::end_run(std::string("Fatal error: ") + e.what() + "\n", -1, true, sea::run_end::error_handler);
}

void error_handler::end_accepted() { sea::end_run(std::string(), -1, true, sea::run_end::already_written); }

void error_handler::report_fatal(const sea::config_impl::configure_error& e) {
    if (dispatch(e)) end_accepted();
    die(e);
}

void error_handler::handle(const sea::fatal_error& e) {
    if (dispatch(e)) end_accepted();
    die(e);
}
