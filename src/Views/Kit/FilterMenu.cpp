/*
 * A compact drop-down button that shows and changes one string filter through a Binding's get and
 * set. The constructor builds the button, a label and chevron laid out inside it, and one menu
 * action per option. Choosing an action writes through the binding and calls refresh. refresh
 * re-reads the binding to update the label, the button's size and the check mark. The option "All"
 * is shown as the menu's title instead of its own text.
 */
#include "Views/Kit/FilterMenu.h"

#include "Views/Kit/Palette.h"
#include "Views/Kit/SymbolIcons.h"
#include "Views/Kit/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace quorvane {

namespace {

// The option value meaning no filter; refresh shows the menu's title in its place.
const QString allOption = QStringLiteral("All");

} // namespace

FilterMenu::FilterMenu(const QString& title, Binding<QString> selection, const QStringList& options,
                       QWidget* parent)
    : QWidget(parent), m_title(title), m_selection(std::move(selection)), m_options(options) {
    setObjectName(QStringLiteral("filterMenu"));
    // The manufacturer filter gets a wider cap. refresh never lets the button's minimum width
    // exceed this maximum.
    setMaximumWidth(title == QStringLiteral("Manufacturer") ? 190 : 145);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("filterMenuButton"));
    // InstantPopup opens the menu on any press, so the button has no separate click action.
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_button->setFocusPolicy(Qt::StrongFocus);
    m_button->setStyleSheet(
        QStringLiteral("QToolButton { background: rgba(255,255,255,0.1); border: 1px solid "
                       "rgba(255,255,255,0.08); border-radius: 6px; padding: 4px 8px; }"
                       "QToolButton:focus { border: 1px solid %1; }"
                       "QToolButton::menu-indicator { image: none; width: 0px; }")
            .arg(Palette::accent().name()));
    outer->addWidget(m_button);

    // The label and chevron are laid out inside the button itself; the button's own text is never
    // set.
    auto* inner = new QHBoxLayout(m_button);
    inner->setContentsMargins(9, 4, 9, 4);
    inner->setSpacing(6);
    m_label = makeLabel(QString(), TextStyle::body, std::nullopt, m_button);
    m_label->setObjectName(QStringLiteral("filterMenuLabel"));
    // Transparent to the mouse so that presses reach the button and open the menu.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ignored horizontally so that a long option cannot widen the button past its maximum; the
    // full text stays available in the tooltip.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* chevron = new QLabel(m_button);
    chevron->setObjectName(QStringLiteral("filterMenuChevron"));
    chevron->setPixmap(symbolPixmap(u"chevron.down", palette().color(QPalette::WindowText), 12));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(m_label, 1);
    inner->addWidget(chevron, 0);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("filterMenuItems"));
    m_button->setMenu(m_menu);
    for (const QString& option : m_options) {
        // A menu reads "&" as a mnemonic; option texts are data and shown as they are.
        QAction* action = m_menu->addAction(QString(option).replace(u'&', QStringLiteral("&&")));
        // The unescaped option is kept as the action's data, and refresh compares that, not the
        // shown text, with the selection. For example, "A&B" shows as "A&&B" in the menu but still
        // matches "A&B".
        action->setData(option);
        connect(action, &QAction::triggered, this, [this, option] {
            // A binding without a setter still refreshes, so the label shows whatever get returns.
            if (m_selection.set)
                m_selection.set(option);
            refresh();
        });
    }
    refresh();
}

void FilterMenu::refresh() {
    // Without a getter the selection reads as an empty string, so the label is blank.
    const QString current = m_selection.get ? m_selection.get() : QString();
    const QString shown = current == allOption ? m_title : current;
    const QFontMetrics metrics(m_label->font());
    m_label->setText(shown);
    m_label->setToolTip(shown);
    // The height is the font height plus 12, but at least 26.
    m_button->setFixedHeight(qMax(metrics.height() + 12, 26));
    // Text width plus 12, 6 and 18, which equal the chevron's 12-pixel size, the 6-pixel spacing
    // and the two 9-pixel inner margins. For example, 100 px of text asks for 136, capped at the
    // maximum width of 145 or 190.
    const int wanted = metrics.horizontalAdvance(shown) + 12 + 6 + 18;
    m_button->setMinimumWidth(qMin(wanted, maximumWidth()));

    // A long menu costs an icon per option; the marks move only with the choice or the ink.
    const QColor ink = palette().color(QPalette::WindowText);
    // The icons are rebuilt only when the selected option or the text colour has changed since the
    // last marking.
    if (m_markedOption == current && m_markInk == ink)
        return;
    m_markedOption = current;
    m_markInk = ink;
    const QIcon check = symbolIcon(u"checkmark", ink, 14);
    for (QAction* action : m_menu->actions())
        action->setIcon(action->data().toString() == current ? check : QIcon());
}

QString FilterMenu::labelText() const {
    return m_label->text();
}

} // namespace quorvane
