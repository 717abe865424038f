/*
 * Paints rounded, optionally outlined boxes and builds the small kit pieces made from them: a
 * panel wrapper, the well colour, a tinted bar and a hairline divider. RoundedBox::paintEvent does
 * all the drawing. PanelFrame and TintedBar only choose its fill, stroke and radius.
 */
#include "Views/Kit/RoundedBox.h"

#include "Views/Kit/Palette.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorvane {

RoundedBox::RoundedBox(const QColor& fill, std::optional<QColor> stroke, qreal radius, QWidget* parent)
    : QFrame(parent), m_fill(fill), m_stroke(stroke), m_radius(radius) {
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(0, 0, 0, 0);
}

void RoundedBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Clipping to the event's rect keeps a partial update from repainting the whole box.
    painter.setClipRect(event->rect());
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel stroke, which is centred on the path, fully inside the
    // widget instead of half clipped at its edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    painter.fillPath(path, m_fill);
    if (m_stroke) {
        QPen pen(*m_stroke, 1.0);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawPath(path);
    }
}

PanelFrame::PanelFrame(QWidget* parent) : RoundedBox(Palette::panel(), Palette::hairline(), 10, parent) {}

PanelFrame* panel(QWidget* content, QWidget* parent) {
    auto* frame = new PanelFrame(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return frame;
}

QColor wellFill() {
    return withOpacity(Palette::background(), 0.55);
}

TintedBar::TintedBar(const QColor& color, QWidget* parent)
    : RoundedBox(withOpacity(color, 0.08), withOpacity(color, 0.5), 8, parent) {}

QFrame* makeDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    // Without auto-fill the frame paints no background, so the Window colour set below would never
    // show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Palette::hairline());
    line->setPalette(palette);
    return line;
}

} // namespace quorvane
