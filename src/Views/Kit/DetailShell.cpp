#include "Views/Kit/DetailShell.h"

#include "Views/Kit/Palette.h"
#include "Views/Kit/SymbolIcons.h"
#include "Views/Kit/TextStyle.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quorvane {

// The least height of a product's page: its name, its maker and its first facts.
constexpr int leastProductPageHeight = 150;

namespace text {
const char* const emptyTitle = QT_TRANSLATE_NOOP("DetailShell", "Select a Plugin");
const char* const emptyDescription =
    QT_TRANSLATE_NOOP("DetailShell", "Choose a row to inspect its metadata.");
} // namespace text

EmptyState::EmptyState(const QString& symbol, const QString& title, const QString& description,
                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 40, 0, 40);
    column->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("emptyStateSymbol"));
    icon->setPixmap(symbolPixmap(symbol, Palette::secondaryText(), 44));
    icon->setAlignment(Qt::AlignCenter);
    auto* titleLabel = makeLabel(title, TextStyle::title2, std::nullopt, this);
    titleLabel->setObjectName(QStringLiteral("emptyStateTitle"));
    titleLabel->setFont(systemFont(17, QFont::Bold));
    titleLabel->setAlignment(Qt::AlignCenter);
    auto* descriptionLabel = makeLabel(description, TextStyle::body, Palette::secondaryText(), this);
    descriptionLabel->setObjectName(QStringLiteral("emptyStateDescription"));
    descriptionLabel->setAlignment(Qt::AlignCenter);
    descriptionLabel->setWordWrap(true);
    column->addWidget(icon);
    column->addWidget(titleLabel);
    column->addWidget(descriptionLabel);
}

DetailShell::DetailShell(QWidget* parent)
    : PanelFrame(parent), m_scroll(new QScrollArea(this)), m_footerSlot(new QWidget(this)),
      m_focus(this, [this] { return parentWidget(); }) {
    setObjectName(QStringLiteral("inspectorShell"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_scroll->setObjectName(QStringLiteral("inspectorScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Its controls take Tab and show it; the area itself would be a stop that shows nothing.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Transparent through its palette rather than a style sheet: a style sheet would restyle every
    // widget of each new page as it moves in. Only the viewport's: the scroll bar keeps its colours.
    clearBackground(m_scroll->viewport());
    m_scroll->viewport()->setAutoFillBackground(false);
    // Where the pane is too short for both, the page gives way to the footer (fitPage).
    m_scroll->setMinimumHeight(1);
    layout->addWidget(m_scroll, 1);
    m_footerSlot->setObjectName(QStringLiteral("inspectorFooter"));
    auto* footer = new QVBoxLayout(m_footerSlot);
    footer->setContentsMargins(18, 12, 18, 18);
    layout->addWidget(m_footerSlot);
    // The footer lines up with the page, which the scroll bar narrows while it shows.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this, footer](int, int maximum) {
        const int bar = maximum > 0 ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
        footer->setContentsMargins(18, 12, 18 + bar, 18);
    });
    setPlugin(std::nullopt, {});
}

void DetailShell::setPlugin(const std::optional<Plugin>& plugin, Page built) {
    QWidget* content = built.content;
    QWidget* footer = plugin ? built.footer : nullptr;
    const FocusKeeper::Rebuild keepFocus = m_focus.rebuild();
    // A rebuild of the same product keeps the reader where they were; another opens at its name.
    const std::optional<QUuid> shown =
        std::exchange(m_shownID, plugin ? std::optional(plugin->id) : std::nullopt);
    const int scrolled = plugin && shown == plugin->id ? m_scroll->verticalScrollBar()->value() : 0;

    // Made inside the viewport so that it takes the viewport's style as it is built.
    auto* page = new QWidget(m_scroll->viewport());
    page->setObjectName(QStringLiteral("inspectorPage"));
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(16);
    if (plugin) {
        auto* name = makeLabel(plugin->name, TextStyle::title3, std::nullopt, page);
        name->setObjectName(QStringLiteral("inspectorName"));
        name->setFont(systemFont(15, QFont::Bold));
        name->setWordWrap(true);
        auto* manufacturer = makeLabel(plugin->manufacturer, TextStyle::body, Palette::secondaryText(), page);
        manufacturer->setObjectName(QStringLiteral("inspectorManufacturer"));
        stack->addWidget(name);
        stack->addWidget(manufacturer);
        stack->addWidget(makeDivider(page));
        if (content) {
            content->setParent(page);
            stack->addWidget(content);
        }
        m_content = content;
    } else {
        delete content;
        delete built.footer;
        m_content = nullptr;
        stack->addWidget(new EmptyState(QStringLiteral("puzzlepiece.extension"),
                                        QCoreApplication::translate("DetailShell", text::emptyTitle),
                                        QCoreApplication::translate("DetailShell", text::emptyDescription),
                                        page));
    }
    stack->addStretch(1);

    QWidget* old = m_scroll->takeWidget();
    if (old)
        old->hide();
    m_scroll->setWidget(page);
    // setWidget makes the page fill itself with the window colour, which would hide the panel's
    // fill and its rounded corners.
    page->setAutoFillBackground(false);
    if (old)
        old->deleteLater();
    m_scroll->verticalScrollBar()->setValue(scrolled);

    QLayout* footerLayout = m_footerSlot->layout();
    while (QLayoutItem* item = footerLayout->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    if (footer)
        footerLayout->addWidget(footer);
    m_footerSlot->setVisible(footer != nullptr);
    fitPage();
    updateGeometry();
}

void DetailShell::resizeEvent(QResizeEvent* event) {
    PanelFrame::resizeEvent(event);
    fitPage();
}

QSize DetailShell::minimumSizeHint() const {
    QSize least = PanelFrame::minimumSizeHint();
    const QWidget* shown = m_scroll->widget();
    const int page = m_shownID ? leastProductPageHeight : shown ? shown->sizeHint().height() : 0;
    const QMargins frame = layout()->contentsMargins();
    least.setHeight(std::max(least.height(), frame.top() + page + footerHeight() + frame.bottom()));
    return least;
}

int DetailShell::footerHeight() const {
    return !m_footerSlot->isVisibleTo(this)    ? 0
           : m_footerSlot->hasHeightForWidth() ? m_footerSlot->heightForWidth(width())
                                               : m_footerSlot->sizeHint().height();
}

void DetailShell::fitPage() {
    // A page squeezed below its scroll bar would show only the bar's broken arrows.
    m_scroll->setVisible(height() - footerHeight() >= m_scroll->verticalScrollBar()->sizeHint().height());
}

QWidget* DetailShell::newContent() const {
    return new QWidget(m_scroll->viewport());
}

QWidget* DetailShell::newFooter() const {
    return new QWidget(m_footerSlot);
}

QVBoxLayout* makeDetailColumn(QWidget* content) {
    content->setObjectName(QStringLiteral("inspectorContent"));
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    return stack;
}

} // namespace quorvane
