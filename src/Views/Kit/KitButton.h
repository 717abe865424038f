#pragma once

#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace quorvane {

enum class ButtonStyle {
    bordered,
    borderedProminent,
    plain,
};

// The buttons of the views: a text, an optional leading symbol, one of the three styles and an
// optional tint. The style is kept as the dynamic property "kitButtonStyle" so it can be asserted.
class KitButton : public QPushButton {
    Q_OBJECT
public:
    KitButton(const QString& text, const QString& symbol, ButtonStyle style, QWidget* parent = nullptr);

    ButtonStyle buttonStyle() const { return m_style; }
    QString symbol() const { return m_symbol; }
    std::optional<QColor> tint() const { return m_tint; }
    void setTint(const QColor& tint);
    // Takes all the width its layout offers.
    void setFullWidth();
    bool isFullWidth() const;

private:
    void applyLook();

    ButtonStyle m_style;
    QString m_symbol;
    std::optional<QColor> m_tint;
};

QString buttonStyleName(ButtonStyle style);

// The button of an action the screen may block: full width, disabled while `blockingReason` holds.
KitButton* makeActionButton(const QString& text, const QString& symbol, ButtonStyle style,
                            const std::optional<QString>& blockingReason, QWidget* parent);
// The reason shown above the button it blocks: caption 2 in amber.
QLabel* makeBlockingReasonLabel(const QString& reason, QWidget* parent);

// The reason line at the top of `stack`, above the buttons it blocks: made when a reason comes,
// given the new text when it changes, taken away when it goes, so that a pane follows the helper's
// readiness without being built again.
class ReasonLine {
public:
    ReasonLine(QVBoxLayout* stack, QWidget* parent, const std::optional<QString>& reason);
    void show(const std::optional<QString>& reason);

private:
    QVBoxLayout* m_stack;
    QPointer<QWidget> m_parent;
    QPointer<QLabel> m_label;
};

} // namespace quorvane
