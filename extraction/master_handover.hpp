// What passes from one master to the next when several walk threads walk
// them: the listing of the master just finished, for the output file, and
// the set-up of the master after the current one. Both are done on one walk
// thread while the others walk the current master, instead of holding every
// walk thread up between two masters.
//
// Each stream keeps its order: a master's summary reaches the screen when
// its walks end, its listing reaches the file before the next master's,
// and a set-up made ahead says nothing and fails nowhere but where it
// would have been made.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>

struct conductor;
class extraction_task;

namespace sea {
class writer;
}

class master_handover {
public:
    // Makes and starts the task of a master.
    using task_maker = std::function<std::unique_ptr<extraction_task>(const conductor*)>;

    explicit master_handover(task_maker make);

    // Announces `master` on the screen and gives its started task: the one
    // set up ahead, or one made now. The error of a set-up made ahead is
    // raised here.
    std::unique_ptr<extraction_task> take(const conductor* master, sea::writer& screen);

    // The work done beside the current master's walks: the listing kept
    // last, then the set-up of `next` (none when null).
    void work_beside(const conductor* next);

    // A finished master whose listing is not written yet.
    void keep_listing(std::unique_ptr<extraction_task> task);
    // Writes the listing kept, if there is one; from any thread, once.
    void write_listing();

private:
    task_maker make;
    std::mutex listing_lock;
    std::unique_ptr<extraction_task> listing_due;  // under listing_lock
    // The set-up made ahead, read by the master's thread once the walk
    // threads that made it have ended.
    const conductor* ahead_master = nullptr;
    std::unique_ptr<extraction_task> ahead;
    std::exception_ptr ahead_failure;
};
