#include "foundation/log_writers.hpp"

#include <cstdlib>
#include <mutex>
#include <string>

#include "foundation/file_opener.hpp"
#include "foundation/run_end.hpp"

namespace {

// The error slot when error logging is off: discards like an empty writer,
// but holds the text given since its last flush, so that a fatal message
// printed piece by piece can still reach standard error whole. Error lines
// are flushed as they end, so it holds at most the message being written.
class held_writer final : public sea::writer {
public:
    sea::writer& put(char ch) override {
        std::lock_guard<std::mutex> hold(mutex);
        text += ch;
        return *this;
    }
    sea::writer& write(const char* buf, std::size_t n) override {
        std::lock_guard<std::mutex> hold(mutex);
        text.append(buf, n);
        return *this;
    }
    sea::writer& vprintf(const char* fmt, va_list args) override {
        std::lock_guard<std::mutex> hold(mutex);
        sea::string_writer(&text).vprintf(fmt, args);
        return *this;
    }
    sea::writer& flush() override {
        std::lock_guard<std::mutex> hold(mutex);
        text.clear();
        return *this;
    }
    std::string take() {
        std::lock_guard<std::mutex> hold(mutex);
        std::string held;
        held.swap(text);
        return held;
    }

private:
    std::mutex mutex;
    std::string text;
};

void destroy_log_writers() {
    for (sea::writer*& w : log_writers()) {
        delete w;
        w = nullptr;
    }
}

} // namespace

std::array<sea::writer*, 4>& log_writers() {
    static std::array<sea::writer*, 4> writers = [] {
        // The writers flush option streams when destroyed: they must go
        // before the open-file table closes those streams.
        sea::config_impl::file_opener::prepare();
        std::atexit(destroy_log_writers);
        return std::array<sea::writer*, 4>{};
    }();
    return writers;
}

void rebuild_log_writers(int level, const std::array<FILE*, 4>& streams) {
    auto& slots = log_writers();
    for (int i = 0; i < 4; ++i) {
        delete slots[i];
        FILE* s = (level >= 0 && level <= 3 && i >= level) ? streams[i] : nullptr;
        if (s)
            slots[i] = new sea::file_writer(s);
        else if (i == log_error)
            slots[i] = new held_writer();
        else
            slots[i] = new sea::empty_writer();
    }
}

sea::writer& log_writer(int level) {
    static sea::empty_writer discard;
    sea::writer* w = log_writers()[level];
    return w ? *w : discard;
}

bool log_writes(int level) {
    const sea::writer* w = log_writers()[level];
    return w && !dynamic_cast<const sea::empty_writer*>(w) && !dynamic_cast<const held_writer*>(w);
}

sea::writer& fatal_message_writer() {
    sea::writer* slot = log_writers()[log_error];
    auto* held = dynamic_cast<held_writer*>(slot);
    if (slot && !held) return *slot;
    static sea::file_writer standard_error(stderr);
    if (held) {
        const std::string start = held->take();
        standard_error.write(start.data(), start.size());
    }
    return standard_error;
}

void fatal_exit(int status, bool cleanup) {
    fatal_message_writer().flush();
    sea::end_run(std::string(), status, cleanup, sea::run_end::already_written);
}
