// Death-test bodies: an error that ends the run ends the test's child
// process as it ends the program, through the program's entry.
#pragma once

#include "foundation/run_end.hpp"

namespace korvex_test {

template <class F>
void ending_as_the_program(F&& f) {
    sea::run_to_end([&] {
        f();
        return 0;
    });
}

}  // namespace korvex_test
