#pragma once

#include <QColor>
#include <QString>

namespace quorvane {

// One metric card as the screen computes it.
struct MetricSpec {
    QString icon;
    QString title;
    QString value;
    QString detail;
    QColor color;
    bool operator==(const MetricSpec&) const = default;
};

} // namespace quorvane
