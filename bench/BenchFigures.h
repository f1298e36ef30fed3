#pragma once

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace corla::bench {

inline double Seconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

/// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline std::string LoadAverage()
{
    QFile file("/proc/loadavg");
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().trimmed().split(' ').mid(0, 3).join(' ').toStdString();
}

/// Kilobytes of a /proc/self/status field (VmRSS, VmHWM); -1 when it cannot be read.
inline long StatusKb(const char* field)
{
    QFile file("/proc/self/status");
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        if (line.startsWith(field))
            return line.mid(static_cast<int>(std::strlen(field)) + 1)
                .trimmed()
                .split(' ')[0]
                .toLong();
    }
    return -1;
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// "median (lowest to highest)" of a figure over the rounds, each printed with `format`.
inline std::string Spread(const std::vector<double>& v, const char* format)
{
    if (v.empty())
        return "-";
    char text[160];
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    std::string f = std::string(format) + " (" + format + " to " + format + ")";
    std::snprintf(text, sizeof text, f.c_str(), Median(v), *low, *high);
    return text;
}

} // namespace corla::bench
