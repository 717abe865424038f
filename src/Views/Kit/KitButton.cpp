/*
 * Builds the views' push buttons and the amber reason line shown above blocked actions. A
 * KitButton turns its style and optional tint into a style sheet and a recoloured symbol icon in
 * applyLook. applyLook runs at construction and again on every setTint. makeActionButton disables
 * a button whenever a blocking reason is given. ReasonLine keeps one reason label at the top of a
 * layout in step with a changing reason, creating, retexting or deleting it as the reason changes.
 */
#include "Views/Kit/KitButton.h"

#include "Views/Kit/Palette.h"
#include "Views/Kit/SymbolIcons.h"
#include "Views/Kit/TextStyle.h"

#include <QLabel>
#include <QSizePolicy>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Writes a colour as a CSS rgba() with the alpha to three decimals, so style sheets keep the
// transparency that QColor::name() drops. For example, white with alphaF 0.1 becomes rgba(255,
// 255, 255, 0.100).
QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

// The ring of a focused button is the accent; on a button already filled with it, a lighter one.
QColor focusRing(const QColor& fill) {
    // The comparison is exact, so a tint that only resembles the accent still gets the plain
    // accent ring.
    return fill == Palette::accent() ? Palette::accent().lighter(160) : Palette::accent();
}

} // namespace

QString buttonStyleName(ButtonStyle style) {
    switch (style) {
    case ButtonStyle::bordered:
        return QStringLiteral("bordered");
    case ButtonStyle::borderedProminent:
        return QStringLiteral("borderedProminent");
    case ButtonStyle::plain:
        return QStringLiteral("plain");
    }
    // Reached only for a value outside the three listed, which gets an empty name.
    return {};
}

KitButton::KitButton(const QString& text, const QString& symbol, ButtonStyle style, QWidget* parent)
    : QPushButton(text, parent), m_style(style), m_symbol(symbol) {
    setProperty("kitButtonStyle", buttonStyleName(style));
    // Not auto-default, so Enter in a dialog does not press it just because it has the focus.
    setAutoDefault(false);
    setFont(textFont(TextStyle::body));
    setCursor(Qt::PointingHandCursor);
    applyLook();
}

void KitButton::setTint(const QColor& tint) {
    m_tint = tint;
    // The property holds the tint's #rrggbb name, without its alpha.
    setProperty("kitTint", tint.name());
    applyLook();
}

void KitButton::setFullWidth() {
    // Only the horizontal policy changes; the vertical one is kept as it was.
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    setSizePolicy(policy);
}

bool KitButton::isFullWidth() const {
    return sizePolicy().horizontalPolicy() == QSizePolicy::Expanding;
}

KitButton* makeActionButton(const QString& text, const QString& symbol, ButtonStyle style,
                            const std::optional<QString>& blockingReason, QWidget* parent) {
    auto* button = new KitButton(text, symbol, style, parent);
    button->setFullWidth();
    // Any reason, even an empty string, disables the button; only nullopt enables it.
    button->setEnabled(!blockingReason);
    return button;
}

QLabel* makeBlockingReasonLabel(const QString& reason, QWidget* parent) {
    auto* label = makeLabel(reason, TextStyle::caption2, Palette::amber(), parent);
    label->setObjectName(QStringLiteral("blockingReason"));
    label->setWordWrap(true);
    return label;
}

ReasonLine::ReasonLine(QVBoxLayout* stack, QWidget* parent, const std::optional<QString>& reason)
    : m_stack(stack), m_parent(parent) {
    show(reason);
}

void ReasonLine::show(const std::optional<QString>& reason) {
    // The stack goes with its widget.
    if (!m_parent)
        return;
    if (!reason) {
        // Deleting through the guarded pointer clears it, so a later reason makes a new label.
        // When no label exists, this deletes null and does nothing.
        delete m_label.data();
        return;
    }
    if (m_label) {
        m_label->setText(*reason);
        return;
    }
    m_label = makeBlockingReasonLabel(*reason, m_parent);
    // Inserted at index 0 so the line sits above the buttons already in the stack.
    m_stack->insertWidget(0, m_label);
}

void KitButton::applyLook() {
    const QColor white(Qt::white);
    const QColor disabledText = withOpacity(white, 0.3);
    QColor text = white;
    QString sheet;
    switch (m_style) {
    case ButtonStyle::borderedProminent: {
        // The fill is the tint or else the accent. Hover uses lighter(112) and press darker(118)
        // of it. The 2px border always matches the fill, so focus only recolours it and the text
        // does not move.
        const QColor fill = m_tint.value_or(Palette::accent());
        sheet = QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %1;"
                               " border-radius: 6px; padding: 4px 10px; }"
                               "QPushButton:hover { background: %3; border-color: %3; }"
                               "QPushButton:pressed { background: %4; border-color: %4; }"
                               "QPushButton:focus { border-color: %7; }"
                               "QPushButton:disabled { background: %5; color: %6; border-color: %5; }")
                    .arg(css(fill), css(white), css(fill.lighter(112)), css(fill.darker(118)),
                         css(withOpacity(white, 0.07)), css(disabledText), css(focusRing(fill)));
        break;
    }
    case ButtonStyle::bordered: {
        text = m_tint.value_or(white);
        // A tinted bordered button uses the tint at 0.16 opacity as its background and the tint
        // itself as its text colour; untinted, white at 0.1 and white.
        const QColor fill = m_tint ? withOpacity(*m_tint, 0.16) : withOpacity(white, 0.1);
        // On focus the border grows from 1px to 2px while the padding shrinks by 1px on each side,
        // so the button keeps its size.
        sheet = QStringLiteral(
                    "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                    " padding: 5px 12px; }"
                    "QPushButton:hover { background: %4; }"
                    "QPushButton:pressed { background: %5; }"
                    "QPushButton:focus { border: 2px solid %8; padding: 4px 11px; }"
                    "QPushButton:disabled { background: %6; color: %7; border-color: %6; }")
                    .arg(css(fill), css(text), css(withOpacity(white, 0.08)), css(withOpacity(fill, 1.6)),
                         css(withOpacity(fill, 0.6)), css(withOpacity(white, 0.05)), css(disabledText),
                         css(Palette::accent()));
        break;
    }
    case ButtonStyle::plain:
        text = m_tint.value_or(white);
        // On focus a 1px border appears and the padding drops from 2px to 1px, so the plain button
        // keeps its size.
        sheet =
            QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 2px; }"
                           "QPushButton:pressed { color: %2; }"
                           "QPushButton:focus { border: 1px solid %4; border-radius: 4px; padding: 1px; }"
                           "QPushButton:disabled { color: %3; }")
                .arg(css(text), css(withOpacity(text, 0.6)), css(disabledText), css(Palette::accent()));
        break;
    }
    setStyleSheet(sheet);
    // The icon is drawn at 16 px in the same colour as the text: white for a prominent button, the
    // tint or white otherwise.
    if (!m_symbol.isEmpty())
        setIcon(symbolIcon(m_symbol, text, 16));
}

} // namespace quorvane
