#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// The shortest of `runs` timings of `work`, in seconds: the least disturbed
// measurement on a shared machine.
inline double fastestOf(int runs, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

// The middle of `values`. Two measures compared as a ratio take the medians of
// runs timed in turns, so that a change in the machine's load between them
// does not decide the figure.
template <class T> T median(std::vector<T> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Prints one figure and whether it meets its bound; the exit status says the
// same for scripts.
inline int reportRatio(const char *what, double ratio, double bound)
{
    const bool ok = ratio <= bound;
    std::printf("%s: ratio %.3f (bound %.2f) %s\n", what, ratio, bound, ok ? "OK" : "TOO SLOW");
    return ok ? 0 : 1;
}
