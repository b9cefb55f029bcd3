/*
 * Gives each master its started task, either the one a walk thread set up ahead for that same
 * master or one made on the spot, and writes a finished master's listing once, from whichever
 * thread gets to it first, under a mutex.
 */
#include "extraction/master_handover.hpp"

#include <utility>

#include "extraction/extraction_task.hpp"
#include "foundation/writer.hpp"
#include "geometry/layout.hpp"

master_handover::master_handover(task_maker m) : make(std::move(m)) {}

std::unique_ptr<extraction_task> master_handover::take(const conductor* master, sea::writer& screen) {
    screen.printf("Online Info. Start For Master %s\n", master->name.c_str());
    // A set-up made ahead for another master, or none at all, is not used; the task is made here.
    if (ahead_master != master) return make(master);
    ahead_master = nullptr;
    // Clearing it as it is raised means a later take makes its task anew.
    if (ahead_failure) std::rethrow_exception(std::exchange(ahead_failure, nullptr));
    return std::move(ahead);
}

void master_handover::work_beside(const conductor* next) {
    write_listing();
    if (!next) return;
    ahead_master = next;
    try {
        ahead = make(next);
    } catch (...) {
        ahead_failure = std::current_exception();
    }
}

void master_handover::keep_listing(std::unique_ptr<extraction_task> task) {
    std::lock_guard<std::mutex> guard(listing_lock);
    listing_due = std::move(task);
}

void master_handover::write_listing() {
    // Held while writing: an interrupt's save that comes meanwhile waits
    // for the listing rather than writing it twice.
    std::lock_guard<std::mutex> guard(listing_lock);
    const std::unique_ptr<extraction_task> task = std::move(listing_due);
    if (task) task->report_file();
}
