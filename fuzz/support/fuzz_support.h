#pragma once
// What every fuzz target shares: the process set-up, the event loop, and the rule that a finding
// ends the run loudly.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace zelmo::fuzz {

// Once per process: the application object, a fixed time zone (Lord Howe: its daylight saving
// moves clocks by 30 minutes), and a message handler that keeps the log quiet but aborts on a
// library exception some handler let through (only our own failures are expected there).
void initProcess();

// The input as bytes, and as the text a socket or a platform call would hand over.
QByteArray bytes(const uint8_t* data, size_t size);
QString text(const uint8_t* data, size_t size);

// Runs the event loop until nothing is left to do (at most `rounds` passes).
void drainEvents(int rounds = 8);

// A broken property: prints the input's description and aborts, so libFuzzer keeps the input.
[[noreturn]] void fail(const char* what, const QString& detail = {});
inline void check(bool ok, const char* what, const QString& detail = {})
{
    if (!ok)
        fail(what, detail);
}

}  // namespace zelmo::fuzz
