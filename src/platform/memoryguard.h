#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// How much memory the system can still give this process, from the kernel's own
// figures, and the rule that stops work which builds in memory before it runs out.
//
// Linux grants allocations it cannot back and faults the pages in later, so a failed
// allocation cannot be waited for: by then the desktop has starved, or the process is
// killed. What is left is read instead: the machine's MemAvailable, and for every
// memory control group the process runs in (its own and each one above it) the
// group's limit less its usage, its file cache counted as free since the kernel drops
// it before it fails the group. The tightest of these counts. The process's own pages
// are inside these figures as soon as it touches them.
class MemoryGuard {
public:
    struct Room {
        // Bytes the system can still give; negative when no figure could be read.
        qint64 left = -1;
        // Bytes that must stay free: a floor plus a share of the memory the figure is
        // out of (the machine's, or the group's limit).
        qint64 margin = 0;
        bool Low() const { return left >= 0 && left < margin; }
    };
    static Room Measure();

    // Whether this many bytes more can be taken and the margin still be left.
    static bool Fits(qint64 bytes);

    // The margin kept free out of this much memory.
    static qint64 MarginOf(qint64 total);

    // While one lives, the work's yields check what is left and stop it as running
    // out of memory does (std::bad_alloc) once it falls under the margin. For work
    // that builds in memory: the opening and the rebuild of the output. Printing and
    // saving take no memory that grows with the sheet, and are never stopped by it.
    class Watch {
    public:
        Watch();
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
    };

    // Called by the yield of long loops, at most every ~15 ms, with the yield's time on
    // a monotonic clock in milliseconds: reads the figures when a Watch lives, at its
    // first call and then at most every 100 ms.
    static void Check(qint64 nowMs);

    // The folder /proc and /sys are read under: "/" unless a test gives its own.
    static void SetSystemRoot(const QString& root);
};

} // namespace platform
