// The processors this process may run on: its CPU affinity set, as a batch
// scheduler or taskset gives it, which can be far fewer than the machine has.
#pragma once

namespace sea {

// The size of the affinity set; the machine's processor count where the
// set cannot be read; 0 when neither is known.
unsigned usable_processors();

} // namespace sea
