#pragma once

namespace torquinal {

/// The run clock: a monotonic wall clock in milliseconds. The file dialogs
/// pause it, so the time a user spends choosing files is not counted.
struct RunClock {
    static int start;
    static int pause_mark;
    static int pause_depth;

    /// Milliseconds of the monotonic clock since the process started.
    static int clock();
    /// Marks the pause (outermost only) and deepens it.
    static void pause();
    /// Moves `start` forward by the paused time; a resume without pause
    /// restarts the clock now.
    static void resume();
    /// Seconds since `start`.
    static double elapsed_seconds();
};

}  // namespace torquinal
