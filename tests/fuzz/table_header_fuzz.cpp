// Fuzz target of the table header reader: any bytes at the head of a table
// file must read as unmarked, unreadable or marked, never crash, trip a
// sanitizer or hang; and a marked header must hold what the table writer
// would have written. Built with libFuzzer under the address and
// undefined-behaviour sanitizers (scripts/fuzz.sh).
//
// Checked for every marked header with finite keys:
// - it encodes back to a header that reads as the same table;
// - a file of that table under the name the writer gives it is taken for
//   it: the key that the name prints is read back within the name's
//   precision.
// A broken check stops the fuzzer with the input that broke it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "transition_tables/table_header.hpp"
#include "transition_tables/table_paths.hpp"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

bool finite_keys(const table_identity& t) {
    for (double k : t.key)
        if (!std::isfinite(k)) return false;
    return true;
}

void read_header(const std::uint8_t* data, std::size_t size) {
    table_header h;
    if (decode_table_header(data, size, h) != header_state::marked) return;
    const table_identity& t = h.holds;
    check(t.key.size() == table_key_length(t.kind));
    // The texts of the refusal messages.
    describe_table(t, true);
    describe_table(t, false);
    if (!finite_keys(t)) return;

    const std::vector<unsigned char> again = encode_table_header(t, h.digest);
    if (!again.empty()) {
        table_header back;
        check(decode_table_header(again.data(), again.size(), back) == header_state::marked);
        check(back.digest == h.digest && back.holds.key == t.key && header_describes(back.holds, t));
    }

    if (table_value_count(t.kind, t.family) == 0) return;
    table_identity named = t;
    if (!table_key_from_name(t.kind, t.family, table_file_path(t.kind, t.family, "", t.key), named.key)) return;
    check(header_describes(t, named));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input as a header of each length the readers take, and whole.
    for (std::size_t length : {std::size_t(24), std::size_t(28), std::size_t(36)})
        if (size >= length) read_header(data, length);
    read_header(data, size);
    return 0;
}
