/*
 * Carries the end of a run as a run_end exception. run_to_end runs the body and turns any
 * base_error into a fatal_error for the error handler, whose handling throws run_end. finish then
 * writes the message to the chosen stream and ends the process.
 */
#include "foundation/run_end.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "foundation/error_handler.hpp"
#include "foundation/log_writers.hpp"

namespace sea {

run_end::run_end(std::string message, int status, bool cleanup, stream_kind stream)
    : text(std::move(message)), where(stream), code(status), with_cleanup(cleanup) {}

void run_end::finish() const {
    switch (where) {
        case error_log: fatal_message_writer().write(text.data(), text.size()).flush(); break;
        case error_handler: ::error_handler::instance().out().write(text.data(), text.size()).flush(); break;
        case standard_error: std::fwrite(text.data(), 1, text.size(), stderr); break;
        case already_written: break;
    }
    // Flushed in every case, so error text still held in that writer is settled before exit.
    log_error_w().flush();
    // exit runs atexit routines and static destructors, which flush the log writers and close
    // table streams; without cleanup, all stdio streams are flushed and _Exit skips them.
    if (with_cleanup) std::exit(code);
    std::fflush(nullptr);
    std::_Exit(code);
}

int run_to_end(const std::function<int()>& body) {
    try {
        try {
            return body();
        } catch (const base_error& e) {
            ::error_handler::instance().handle(fatal_error(e.what()));
        }
    } catch (const run_end& end) {
        end.finish();
    }
}

void end_run(std::string message, int status, bool cleanup, run_end::stream_kind stream) {
    throw run_end(std::move(message), status, cleanup, stream);
}

}  // namespace sea
