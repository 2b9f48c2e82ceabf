#include "data/sync/sync_round.h"

#include <algorithm>
#include <cstdlib>

namespace zelmo {

SyncRound::Next SyncRound::after(const End& end)
{
    Next next;
    next.unreadableInARow = end.unreadableBefore;
    // Nothing was asked: the disk stays full, and the sync is tried again later.
    if (end.noRoom) {
        next.holdPoint = true;
        next.retry = true;
        next.diskFull = true;
        return next;
    }
    // All of the answer, or more than half, could not be read: asking again may read it (a server
    // that sent a broken copy), a few times.
    const bool mostlyUnreadable = !end.failed && end.elements > 0 && 2 * end.unreadable > end.elements;
    const bool heldUnreadable = mostlyUnreadable && end.unreadableBefore < kUnreadableAnswersHeld;
    const bool read = !end.failed && end.stamped && end.listStored;
    // A device clock ahead of the server's, with no offset known, began the window too late.
    const bool windowLate = end.firstSync && end.windowShort && !end.windowAsked;
    next.askWindowAgain = read && windowLate;
    next.movePoint = read && !windowLate && !heldUnreadable;
    // What this round did not apply lies after the kept point.
    next.holdPoint = end.failed || !end.stamped || !end.listStored || heldUnreadable;
    next.retry = end.failed || !end.listStored || heldUnreadable;
    next.diskFull = end.metFullDisk;
    // Not on a full disk: the list would be downloaded for nothing.
    next.compareWithWholeList = !end.firstSync && !end.failed && !end.metFullDisk;
    // A failed answer neither counts nor ends the row.
    if (!end.failed)
        next.unreadableInARow = heldUnreadable ? end.unreadableBefore + 1 : 0;
    return next;
}

SyncRound::ListNext SyncRound::afterList(const ListEnd& end)
{
    ListNext next;
    // A page names only some chats, and a list with an unreadable element may name any: neither
    // says what the user left.
    if (!end.paged && !end.unreadable)
        next.toRead = std::min(end.leftOut, kLeftOutReadPerList);
    next.wholeForTheDay = !end.paged && end.gone == end.leftOut;
    return next;
}

SyncRound::WholeList SyncRound::wholeListDue(qint64 nowMs, std::optional<qint64> keptMs,
                                             std::optional<qint64> askedThisRunMs)
{
    std::optional<qint64> last = keptMs;
    if (askedThisRunMs && (!last || *askedThisRunMs > *last))
        last = askedThisRunMs;
    if (!last)
        return WholeList::stampNow;
    // A time a day ahead is a clock that was wrong then, not a reason never to ask again.
    if (std::abs(nowMs - *last) < kWholeListEveryMs)
        return WholeList::notYet;
    return WholeList::read;
}

}  // namespace zelmo
