/*
 * Checks the decisions of SyncRound, each a plain function from facts to what follows. after()
 * says what to do once a round has ended, afterList() how many left-out chats to read and whether
 * the list counts for the day, and wholeListDue() whether the whole list should be read now. Each
 * has a table of its own. Nothing is remembered between calls: the count of unreadable answers
 * goes in as unreadableBefore and comes back as unreadableInARow.
 */
#include "data/sync/sync_round.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace zelmo;

namespace {

// What follows, as words: the ones set, in a fixed order, and the unreadable answers in a row.
std::string followed(const SyncRound::Next& n)
{
    std::string out;
    // Puts a space only before a word that is not the first, so the result can be compared with a
    // plain phrase.
    const auto add = [&out](bool on, const char* word) {
        if (on)
            out += std::string(out.empty() ? "" : " ") + word;
    };
    // The order of these calls is the word order the expected strings must use. Moving and holding
    // are printed separately, so a round that set both would show.
    add(n.askWindowAgain, "window-again");
    add(n.movePoint, "move");
    add(n.holdPoint, "hold");
    add(n.retry, "retry");
    add(n.diskFull, "disk-full");
    add(n.compareWithWholeList, "compare");
    // Left out at zero, so a row without this part also checks that the count was ended or not
    // begun.
    if (n.unreadableInARow > 0)
        out += " unreadable=" + std::to_string(n.unreadableInARow);
    return out;
}

}  // namespace

// Failure comes before the rest: a failed answer or list holds the point and retries, even when
// the window began late. A late window is asked for once more in place of moving; if it was asked
// already, the point moves. Comparing is for catch-ups whose answer came and that met no full
// disk. Unreadable means more than half: 6 of 10 with one such answer before gives unreadable=2
// and holds, 5 of 10 moves and ends the count, and a third bad answer moves too, so lasting bad
// data cannot hold the point forever.
TEST(SyncRound, MapsWhatARoundEndedWithToWhatFollows)
{
    struct Case {
        const char* round;
        // Rows name only the fields they change and the rest keep their defaults. Designated
        // initialisers must follow the order in which End declares its fields.
        SyncRound::End end;
        const char* expect;
    };
    // A catch-up unless `firstSync`; the list is stored unless said otherwise.
    const Case cases[] = {
        {"a catch-up read whole with its time", {.stamped = true}, "move compare"},
        {"a catch-up whose answer failed", {.failed = true}, "hold retry"},
        {"a catch-up whose answer carries no readable time", {}, "hold compare"},
        {"a catch-up that failed on a full disk", {.failed = true, .metFullDisk = true}, "hold retry disk-full"},
        {"a full disk met where the round went on", {.stamped = true, .metFullDisk = true}, "move disk-full"},
        {"the disk still full: nothing was asked", {.noRoom = true}, "hold retry disk-full"},
        {"a first sync", {.firstSync = true, .stamped = true}, "move"},
        {"a first sync whose answer failed", {.firstSync = true, .failed = true}, "hold retry"},
        {"a first sync whose list failed", {.firstSync = true, .listStored = false, .stamped = true}, "hold retry"},
        {"a first sync whose list and answer failed",
         {.firstSync = true, .listStored = false, .failed = true},
         "hold retry"},
        {"a first sync without a readable time", {.firstSync = true}, "hold"},
        {"a first sync's window began late", {.firstSync = true, .stamped = true, .windowShort = true}, "window-again"},
        {"a first sync's window asked once more, late still",
         {.firstSync = true, .windowAsked = true, .stamped = true, .windowShort = true},
         "move"},
        {"a late window whose list failed",
         {.firstSync = true, .listStored = false, .stamped = true, .windowShort = true},
         "hold retry"},
        {"a late window whose answer failed", {.firstSync = true, .failed = true, .windowShort = true}, "hold retry"},
        {"a first sync that met a full disk",
         {.firstSync = true, .stamped = true, .metFullDisk = true},
         "move disk-full"},
        // Of ten elements: most unreadable holds the point twice in a row, and moves it the third time.
        {"every element unreadable",
         {.firstSync = true, .stamped = true, .elements = 10, .unreadable = 10},
         "hold retry unreadable=1"},
        {"more than half unreadable, the second in a row",
         {.stamped = true, .elements = 10, .unreadable = 6, .unreadableBefore = 1},
         "hold retry compare unreadable=2"},
        {"mostly unreadable the third time in a row",
         {.stamped = true, .elements = 10, .unreadable = 10, .unreadableBefore = 2},
         "move compare"},
        {"half unreadable is not most, and ends the row",
         {.stamped = true, .elements = 10, .unreadable = 5, .unreadableBefore = 1},
         "move compare"},
        {"a failed answer neither counts nor ends the row",
         {.failed = true, .unreadableBefore = 1},
         "hold retry unreadable=1"},
        {"nothing asked on a full disk keeps the row",
         {.noRoom = true, .unreadableBefore = 1},
         "hold retry disk-full unreadable=1"},
        {"an empty answer", {.stamped = true, .elements = 0, .unreadableBefore = 1}, "move compare"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(followed(SyncRound::after(c.end)), c.expect) << c.round;
}

// A whole list's left-out chats are read a bounded number at a time, and only a list that left out
// nothing still the user's keeps its time as the day's list.
TEST(SyncRound, AListLeavingChatsOutReadsThemAndIsTheDaysListOnlyWhenAllWent)
{
    // Taken from the class so the rows follow a changed bound. They hold while it is at least 2,
    // for the row that reads two, and below 15'000.
    constexpr qsizetype kBound = SyncRound::kLeftOutReadPerList;
    struct Case {
        const char* list;
        SyncRound::ListEnd end;
        // The number left out, cut to the bound, and not lowered by those already gone: one left
        // out and gone still gives 1. A paged list or one with an unreadable element gives 0,
        // since a chat missing from it proves nothing.
        qsizetype toRead;
        // True when as many chats are gone as were left out and the list was not paged. With
        // 15'000 left out and the first kBound gone, the others are still unknown, so it stays
        // false.
        bool wholeForTheDay;
    };
    const Case cases[] = {
        {"leaves nothing out", {}, 0, true},
        {"leaves out one, not read yet", {.leftOut = 1}, 1, false},
        {"leaves out one the user left", {.leftOut = 1, .gone = 1}, 1, true},
        {"leaves out two, one still the user's", {.leftOut = 2, .gone = 1}, 2, false},
        {"leaves out thousands", {.leftOut = 15'000}, kBound, false},
        {"leaves out thousands, the first reads all gone", {.leftOut = 15'000, .gone = kBound}, kBound, false},
        {"a page of several", {.paged = true, .leftOut = 1}, 0, false},
        {"a page of several leaving nothing out", {.paged = true}, 0, false},
        {"an unreadable element, one left out", {.unreadable = true, .leftOut = 1}, 0, false},
        {"an unreadable element, nothing left out", {.unreadable = true}, 0, true},
    };
    for (const Case& c : cases) {
        const SyncRound::ListNext next = SyncRound::afterList(c.end);
        EXPECT_EQ(next.toRead, c.toRead) << c.list;
        EXPECT_EQ(next.wholeForTheDay, c.wholeForTheDay) << c.list;
    }
}

TEST(SyncRound, ReadsTheWholeListADayAfterTheLastOneEitherWay)
{
    using WholeList = SyncRound::WholeList;
    constexpr qint64 kDay = SyncRound::kWholeListEveryMs;
    // A fixed time passed in as the present, so the result does not depend on the machine's clock.
    constexpr qint64 kNow = 1'800'000'000'000;
    struct Case {
        const char* when;
        std::optional<qint64> kept;
        // Goes before the kept time. A list kept two days ago would be due, but having asked one
        // second ago gives notYet, so a list that failed is not asked for again at once.
        std::optional<qint64> askedThisRun;
        WholeList expect;
    };
    // The limit is inclusive: one millisecond short of a day is notYet, and exactly a day is read.
    // A kept time a day ahead is also read; by plain subtraction its age would be negative and the
    // list would wait for two days.
    const Case cases[] = {
        {"none kept: the day counts from now", std::nullopt, std::nullopt, WholeList::stampNow},
        {"kept within the day", kNow - kDay + 1, std::nullopt, WholeList::notYet},
        {"kept a day ago", kNow - kDay, std::nullopt, WholeList::read},
        {"kept a day ahead: a clock that was wrong then", kNow + kDay, std::nullopt, WholeList::read},
        {"asked by this run within the day, kept earlier", kNow - 2 * kDay, kNow - 1000, WholeList::notYet},
        {"asked by this run, none kept (that list failed)", std::nullopt, kNow - 1000, WholeList::notYet},
        {"asked by this run a day ago", std::nullopt, kNow - kDay, WholeList::read},
    };
    // The present comes first, then the kept time, then the time asked; the last two have the same
    // type, so swapping them would still compile.
    for (const Case& c : cases)
        EXPECT_EQ(SyncRound::wholeListDue(kNow, c.kept, c.askedThisRun), c.expect) << c.when;
}
