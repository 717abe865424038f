/*
 * A QSplitter whose handles are plain rectangles filled with one colour, fixed at construction.
 * createHandle gives each new handle that colour.
 */
#include "Views/Kit/FlatSplitter.h"

#include <QPainter>

namespace quorvane {

namespace {

class FlatHandle : public QSplitterHandle {
public:
    FlatHandle(Qt::Orientation orientation, QSplitter* parent, const QColor& color)
        : QSplitterHandle(orientation, parent), m_color(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // A fully transparent colour skips painting entirely, leaving the handle invisible but
        // still draggable.
        if (m_color.alpha() == 0)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

} // namespace

FlatSplitter::FlatSplitter(Qt::Orientation orientation, const QColor& handleColor, QWidget* parent)
    : QSplitter(orientation, parent), m_handleColor(handleColor) {}

QSplitterHandle* FlatSplitter::createHandle() {
    return new FlatHandle(orientation(), this, m_handleColor);
}

} // namespace quorvane
