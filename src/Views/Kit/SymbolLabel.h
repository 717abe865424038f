#pragma once

#include "Views/Kit/TextStyle.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace quorvane {

// A symbol and a text on one line, both in one colour (the original design's Label).
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString& symbol, const QString& text, TextStyle style, const QColor& color,
                QWidget* parent = nullptr);

    // The whole text, also where it is shown cut.
    QString text() const;
    void setText(const QString& text);
    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    QLabel* textLabel() const { return m_text; }
    // Lets the text wrap over several lines.
    void setWordWrap(bool wrap);
    // Keeps the text on one line, cut with "…" where the label is narrower than the text, the whole
    // text then its tooltip. The label asks for the room of the whole text but takes less.
    void setElideMode(Qt::TextElideMode mode);

private:
    QString m_symbol;
    QColor m_color;
    QLabel* m_text;
};

} // namespace quorvane
