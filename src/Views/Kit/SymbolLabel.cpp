/*
 * Puts a symbol icon, sized to the text font's line height, beside a label that can elide its
 * text. Once a mode is set, ElidingLabel keeps the whole text in m_fullText and works out the
 * shown text again whenever its width changes. SymbolLabel passes text and mode calls on to it by
 * casting m_text, which the constructor always creates as an ElidingLabel.
 */
#include "Views/Kit/SymbolLabel.h"

#include "Views/Kit/SymbolIcons.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace quorvane {

namespace {

// Shows its whole text until it has an elide mode, then as much of it as its width allows.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Under ElideNone the label shows its whole text, so text() is the full text even where
    // m_fullText was never set, as after the constructor's plain setText.
    QString fullText() const { return m_mode == Qt::ElideNone ? text() : m_fullText; }
    void setFullText(const QString& value) {
        m_fullText = value;
        fit();
    }
    void setMode(Qt::TextElideMode mode) {
        // The full text is captured before the mode changes, since under ElideNone it may live
        // only in text().
        m_fullText = fullText();
        m_mode = mode;
        fit();
    }

    // In an elide mode the label asks for the width of the whole text but accepts a single
    // ellipsis as its minimum, so layouts can shrink it down to "…".
    QSize sizeHint() const override { return withWidth(QLabel::sizeHint(), m_fullText); }
    QSize minimumSizeHint() const override {
        return withWidth(QLabel::minimumSizeHint(), QString(QChar(0x2026)));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // The shown text depends on the current width, so each resize elides it again.
        if (m_mode != Qt::ElideNone)
            fit();
    }

private:
    QSize withWidth(QSize size, const QString& shown) const {
        if (m_mode != Qt::ElideNone)
            size.setWidth(fontMetrics().horizontalAdvance(shown) + 2 * margin());
        return size;
    }
    void fit() {
        if (m_mode == Qt::ElideNone) {
            setText(m_fullText);
            return;
        }
        // The label's margin is taken off both sides; for example, a 100-pixel contents rect with
        // margin 2 elides to 96 pixels.
        const QString shown =
            fontMetrics().elidedText(m_fullText, m_mode, contentsRect().width() - 2 * margin());
        setText(shown);
        // The tooltip holds the full text only when something was cut. Otherwise it is cleared.
        setToolTip(shown == m_fullText ? QString() : m_fullText);
    }

    Qt::TextElideMode m_mode = Qt::ElideNone;
    QString m_fullText;
};

} // namespace

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, TextStyle style, const QColor& color,
                         QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_color(color) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QFont font = textFont(style);
    // The icon is a square as tall as one line of the text font.
    const int iconSize = QFontMetrics(font).height();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("symbol"));
    icon->setPixmap(symbolPixmap(symbol, color, iconSize));
    icon->setFixedSize(iconSize, iconSize);
    icon->setAlignment(Qt::AlignCenter);
    m_text = new ElidingLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(text);
    m_text->setFont(font);
    setForeground(m_text, color);
    m_text->setObjectName(QStringLiteral("text"));
    // Top alignment keeps the icon beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    setForeground(this, color);
}

QString SymbolLabel::text() const {
    // The cast holds because m_text is always built as an ElidingLabel.
    return static_cast<const ElidingLabel*>(m_text)->fullText();
}

void SymbolLabel::setText(const QString& text) {
    static_cast<ElidingLabel*>(m_text)->setFullText(text);
}

void SymbolLabel::setElideMode(Qt::TextElideMode mode) {
    static_cast<ElidingLabel*>(m_text)->setMode(mode);
}

void SymbolLabel::setWordWrap(bool wrap) {
    m_text->setWordWrap(wrap);
}

} // namespace quorvane
