#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace corla::bench {

/// Median over `rounds` of the mean microseconds of `count` calls of `work`.
inline double Time(int rounds, int count, const std::function<void()>& work)
{
    std::vector<double> means;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i) {
            work();
        }
        means.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0 / count);
    }
    std::sort(means.begin(), means.end());
    return means[means.size() / 2];
}

} // namespace corla::bench
