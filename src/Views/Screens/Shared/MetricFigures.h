#pragma once

#include <QColor>
#include <QString>

namespace quorvane {

// One metric card as the screen computes it.
struct MetricFigures {
    QString icon;
    QString title;
    QString value;
    QString detail;
    QColor color;
    bool operator==(const MetricFigures&) const = default;
};

} // namespace quorvane
