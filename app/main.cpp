/*
 * Hands real_main to sea::run_to_end; its result becomes the exit status.
 */
#include "app/real_main.hpp"
#include "foundation/run_end.hpp"

int main(int argc, char** argv) {
    return sea::run_to_end([&] { return real_main(argc, argv); });
}
