#pragma once
// What the end-to-end benchmarks share: their command-line values and the figures they print.

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace benchfigures {

// The value after `name` on the command line, else the fallback.
inline QString arg(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const int i = int(args.indexOf(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// -1 for no samples.
inline double median(QList<double> v)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The nearest-rank 95th percentile; -1 for no samples.
inline double p95(QList<double> v)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto rank = qsizetype(std::ceil(0.95 * double(v.size())));
    return v[std::clamp<qsizetype>(rank - 1, 0, v.size() - 1)];
}

} // namespace benchfigures
