#pragma once

#include <QtGlobal>

#include <optional>

namespace zelmo {

// What a sync round ended with, and what follows from it: the sync service's decisions without
// its store, network or timers, as SyncPoint holds the point's. The service fills an End as the
// round goes, asks `after`, and does what the answer says.
class SyncRound {
public:
    // Mostly unreadable answers in a row that hold the point; the next such answer moves it with
    // what could be read, since asking again brings the same.
    static constexpr int kUnreadableAnswersHeld = 2;
    // A catch-up compares the store with a whole chat list at most this often.
    static constexpr qint64 kWholeListEveryMs = 24LL * 3600 * 1000;

    struct End {
        // The round before met a full disk and a small write still fails: nothing was asked.
        bool noRoom = false;
        bool firstSync = false;    // no point was stored when the round began
        bool windowAsked = false;  // a first sync's window asked once more, from the server's time
        bool listStored = true;    // the whole chat list is stored (a first sync asks for it first)
        bool failed = false;       // the answer failed (cut, closed, refused), or a write of it did
        bool stamped = false;      // the answer was read whole and carried a readable server time
        bool windowShort = false;  // a first sync's window began more than a minute late
        int elements = 0;          // the answer's elements, read or not
        int unreadable = 0;        // of them, those that could not be read
        int unreadableBefore = 0;  // mostly unreadable answers just before this one, in a row
        bool metFullDisk = false;  // a write of this round failed for a full disk
    };
    struct Next {
        bool askWindowAgain = false;        // at once, and only once: a first sync's window from the server's time
        bool movePoint = false;             // a millisecond before the answer's time becomes the point
        bool holdPoint = false;             // live events do not move the point past what this round missed
        bool retry = false;                 // again on the back-off; otherwise the back-off starts over
        bool diskFull = false;              // said until a write goes through; the next round checks for room first
        bool compareWithWholeList = false;  // a catch-up that succeeded: see wholeListDue
        int unreadableInARow = 0;
    };
    // What follows a round. The answer alone decides `movePoint` and `askWindowAgain`: the service
    // reads them as soon as the answer is in, before the round's last writes.
    static Next after(const End& end);

    // The chats a whole list leaves out are read one by one before any goes: a list that leaves out
    // thousands by mistake costs this many reads, and a real mass leave goes over a few lists.
    static constexpr qsizetype kLeftOutReadPerList = 20;

    // What reading a whole chat list (an explicit list read to its end) ended with.
    struct ListEnd {
        bool paged = false;       // it carried paging fields: one page of several
        bool unreadable = false;  // an element could not be read: what it names is not known
        qsizetype leftOut = 0;    // stored chats it leaves out, each stored before it was asked
        qsizetype gone = 0;       // of them, those whose own read said the user is not in them
    };
    struct ListNext {
        qsizetype toRead = 0;         // the left-out chats to read now, the first in id order
        bool wholeForTheDay = false;  // its time is kept as the last whole list's (the daily list's day)
    };
    // A chat leaves the store only on its own read; a list that left out a chat still the user's,
    // or one not read yet, is not the day's whole list. Asked before the reads and after them.
    static ListNext afterList(const ListEnd& end);

    enum class WholeList {
        stampNow,  // none kept (a store an earlier version synced): the day counts from now
        notYet,
        read,
    };
    // Whether a catch-up reads the whole chat list now, by the server's clock (ms) and the times the
    // last whole list was asked at: as kept in the store, and as this run last asked for one.
    static WholeList wholeListDue(qint64 nowMs, std::optional<qint64> keptMs, std::optional<qint64> askedThisRunMs);
};

}  // namespace zelmo
