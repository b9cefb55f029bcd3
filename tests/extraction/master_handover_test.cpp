// What passes between two masters walked by several threads: the set-up
// made ahead is the one taken, its error comes where the set-up would have
// been made, and a listing reaches the file once.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "extraction/master_handover.hpp"
#include "tests/extraction/report_fixture.hpp"

using korvex_test::report_fixture;

namespace {

struct handover_fixture : report_fixture {
    std::vector<std::string> made;  // the masters set up, in order
    const conductor* failing = nullptr;
    master_handover handover{[this](const conductor* master) {
        made.push_back(master->name);
        if (master == failing) throw std::runtime_error("set-up of " + master->name + " failed");
        auto task = std::make_unique<extraction_task>(cfg, input, writers, master);
        fill(*task);
        return task;
    }};
};

} // namespace

TEST(MasterHandover, TakesTheSetUpMadeAheadAndWritesEachListingOnce) {
    handover_fixture fx;
    std::unique_ptr<extraction_task> first = fx.handover.take(fx.m, fx.writers.screen());
    EXPECT_EQ(fx.screen, "Online Info. Start For Master m\n");
    first->report_screen();
    fx.handover.keep_listing(std::move(first));
    EXPECT_EQ(fx.file, "");

    fx.handover.work_beside(fx.n);
    const std::string listing = fx.file;
    EXPECT_EQ(listing.rfind("\nMaster m : ", 0), 0u) << listing;
    fx.handover.write_listing();
    EXPECT_EQ(fx.file, listing);

    std::unique_ptr<extraction_task> second = fx.handover.take(fx.n, fx.writers.screen());
    EXPECT_EQ(&second->master_conductor(), fx.n);
    EXPECT_EQ(fx.made, (std::vector<std::string>{"m", "n"}));
    // A master not set up ahead is set up when taken.
    std::unique_ptr<extraction_task> third = fx.handover.take(fx.f, fx.writers.screen());
    EXPECT_EQ(fx.made, (std::vector<std::string>{"m", "n", "f"}));
    const std::string announced = "Online Info. Start For Master n\nOnline Info. Start For Master f\n";
    ASSERT_GT(fx.screen.size(), announced.size());
    EXPECT_EQ(fx.screen.substr(fx.screen.size() - announced.size()), announced);
}

TEST(MasterHandover, AFailedSetUpAheadIsRaisedWhenItsMasterIsTaken) {
    handover_fixture fx;
    fx.failing = fx.n;
    EXPECT_NO_THROW(fx.handover.work_beside(fx.n));
    EXPECT_EQ(fx.screen, "");
    try {
        fx.handover.take(fx.n, fx.writers.screen());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "set-up of n failed");
    }
    // The master is announced first, as a set-up made there would be.
    EXPECT_EQ(fx.screen, "Online Info. Start For Master n\n");
    EXPECT_EQ(fx.made, std::vector<std::string>{"n"});
}
