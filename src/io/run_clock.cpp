/*
 * Measures run time in milliseconds from process start and takes pauses out by moving the start
 * point forward.
 */
#include "io/run_clock.h"

#include <chrono>

namespace torquinal {

namespace {

// Wall time, not CPU time: the user waits for the wall clock.
const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();

}  // namespace

int RunClock::clock()
{
    const auto elapsed = std::chrono::steady_clock::now() - process_start;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

int RunClock::start = 0;
int RunClock::pause_mark = 0;
int RunClock::pause_depth = 0;

void RunClock::pause()
{
    if (pause_depth == 0) pause_mark = clock();
    ++pause_depth;
}

void RunClock::resume()
{
    start += clock() - pause_mark;
    // Outside a pause the mark equals start, so an unmatched resume adds now minus start. A pause
    // at 4000 resumed at 9000 moves start from 0 to 5000.
    pause_mark = start;
    if (pause_depth > 0) --pause_depth;
}

double RunClock::elapsed_seconds()
{
    return (clock() - start) / 1000.0;
}

}  // namespace torquinal
