/*
 * Builds the pieces of layout shared by screens. These include padded columns, a scroll area whose
 * column follows the viewport's width, metric rows, empty states, split panes with a self-sizing
 * inspector, the batch-selection area with its bar and reason line, status chips and headers, and
 * amber info bars. The replace helpers empty a layout with clearLayout and fill it again, so
 * screens call them anew on each change instead of editing widgets in place. Two private helper
 * objects make the splitter and the scroll area size their content.
 */
#include "Views/Screens/Shared/ScreenLayout.h"

#include "Views/Kit/BatchSelectionBar.h"
#include "Views/Kit/DetailShell.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Kit/KitButton.h"
#include "Views/Kit/MetricCard.h"
#include "Views/Kit/PageHeader.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/RoundedBox.h"
#include "Views/Kit/SymbolLabel.h"
#include "Views/Kit/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace quorvane {

namespace {

// The same spacing is used by addBatchArea and by reservedBatchHeight, so the reserved height
// matches what the area lays out.
constexpr int batchAreaSpacing = 6;
// Caps the wrapping chip for a running transaction, so it wraps instead of widening the header.
constexpr int statusChipMaximumWidth = 320;

// Sizes the inspector of a split whenever the split's width changes: its ideal width, or a fifth
// of a wide split, until the user drags the divider.
class InspectorShare : public QObject {
public:
    // Parented to the split, so it is deleted along with it. Any drag of the divider sets
    // m_userSized, and automatic sizing stops for the life of the split.
    InspectorShare(QSplitter* split, QWidget* inspector)
        : QObject(split), m_split(split), m_inspector(inspector) {
        split->installEventFilter(this);
        connect(split, &QSplitter::splitterMoved, this, [this] { m_userSized = true; });
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize && !m_userSized) {
            const int index = m_split->indexOf(m_inspector);
            // The share is set only when the split has exactly two panes and one of them is still
            // the inspector.
            if (index >= 0 && m_split->count() == 2) {
                // Worked example: a split 1206 wide with a 6 px handle has room 1200. room/5 is
                // 240, below 330, so the inspector gets 330 and the other pane 870. At room 2000,
                // room/5 is 400, so the panes get 400 and 1600.
                const int room = m_split->width() - m_split->handleWidth();
                const int width = std::max(idealInspectorWidth, room / 5);
                // Both entries start at the other pane's share, and then the inspector's index
                // gets its width, whichever side the inspector sits on.
                QList<int> sizes{room - width, room - width};
                sizes[index] = width;
                m_split->setSizes(sizes);
            }
        }
        // Returns false, so the split still handles its own resize after the sizes are set.
        return false;
    }

private:
    static constexpr int idealInspectorWidth = 330;
    QSplitter* m_split;
    QWidget* m_inspector;
    bool m_userSized = false;
};

// Holds a screen's column in a scroll area at the area's width and at least the column's least
// height there. The scroll area would size a column whose texts wrap to its preferred height
// instead, and scroll wherever the column could still shrink.
class ColumnHolder : public QWidget {
public:
    // The column becomes a child of the holder, and the holder becomes the scroll area's widget.
    ColumnHolder(QWidget* column, QWidget* parent) : QWidget(parent), m_column(column) {
        column->setParent(this);
    }

    QSize minimumSizeHint() const override {
        const QLayout* layout = m_column->layout();
        // Heights are measured at the viewport's width, so wrapping text is measured at the width
        // the column will actually get.
        const int width = parentWidget() ? parentWidget()->width() : this->width();
        // The width is the layout's least width. The height is its least height for that width
        // when it wraps, and its plain minimum otherwise.
        return {layout->totalMinimumSize().width(), layout->hasHeightForWidth()
                                                        ? layout->totalMinimumHeightForWidth(width)
                                                        : layout->totalMinimumSize().height()};
    }
    // Preferred equals least, so the resizable area never gives the column a taller preferred
    // height that it would then have to scroll through.
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    // The column is not managed by any layout here, so the holder places it over its whole
    // rectangle by hand on every resize.
    void resizeEvent(QResizeEvent*) override { m_column->setGeometry(rect()); }
    bool event(QEvent* event) override {
        // The column's least height changed (a section came or went): the area sizes it afresh.
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QWidget::event(event);
    }

private:
    QWidget* m_column;
};

} // namespace

// The layout is installed on `screen` itself, with 24 px margins on every side.
QVBoxLayout* makeScreenColumn(QWidget* screen, int spacing) {
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    return column;
}

QScrollArea* makeScreenScrollArea(QWidget* screen, const QString& objectName) {
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(screen);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the area sizes the holder to the viewport. With the horizontal bar turned off,
    // content never scrolls sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its controls take Tab and show it; the area itself would be a stop that shows nothing.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    return scroll;
}

QVBoxLayout* makeScrollingScreenColumn(QWidget* screen, int spacing) {
    QScrollArea* scroll = makeScreenScrollArea(screen, QStringLiteral("screenScroll"));
    // The viewport paints no background of its own, so the screen's background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("screenColumn"));
    QVBoxLayout* layout = makeScreenColumn(column, spacing);
    // The holder is what the area sizes, and the column sits inside it. Callers fill the returned
    // layout.
    scroll->setWidget(new ColumnHolder(column, scroll->viewport()));
    return layout;
}

QHBoxLayout* makeMetricRow(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    column->addLayout(row);
    return row;
}

// Each card gets stretch 1, so N cards share the row's width equally. The old cards are cleared
// first.
void replaceMetrics(QHBoxLayout* row, const std::vector<MetricFigures>& cards) {
    clearLayout(row);
    QWidget* parent = row->parentWidget();
    for (const MetricFigures& card : cards)
        row->addWidget(new MetricCard(card.icon, card.title, card.value, card.detail, card.color, parent), 1);
}

void clearLayout(QLayout* layout) {
    // Calling takeAt(0) until it returns null empties the layout from the front. A nested layout
    // is emptied before its item is deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the screen at once, deleted once the event that may be running inside it (the
            // click of the very button being replaced) has returned.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* nested = item->layout()) {
            clearLayout(nested);
        }
        delete item;
    }
}

QWidget* makeEmptyState(const QString& objectName, const QString& symbol, const QString& title,
                        const QString& description, QWidget* parent, int minimumHeight) {
    // The stretch above and below centres the empty state vertically in a frame at least
    // minimumHeight tall.
    auto* frame = new PanelFrame(parent);
    frame->setObjectName(objectName);
    frame->setMinimumHeight(minimumHeight);
    auto* column = new QVBoxLayout(frame);
    column->addStretch(1);
    column->addWidget(new EmptyState(symbol, title, description, frame));
    column->addStretch(1);
    return frame;
}

QVBoxLayout* addSplitPane(QSplitter* split, const QString& objectName, int spacing) {
    auto* frame = new PanelFrame(split);
    frame->setObjectName(objectName);
    auto* column = new QVBoxLayout(frame);
    // 18 px margins inside each pane. The pane is appended after any already in the split.
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(spacing);
    split->addWidget(frame);
    return column;
}

// The inspector gets a 300 px floor and starts at 330. InspectorShare is attached only if the
// inspector already sits in a QSplitter, so call this after adding it to the split.
void sizeInspector(QWidget* inspector) {
    inspector->setMinimumWidth(300);
    inspector->resize(330, inspector->height());
    if (auto* split = qobject_cast<QSplitter*>(inspector->parentWidget()))
        new InspectorShare(split, inspector);
}

QVBoxLayout* addBatchArea(QVBoxLayout* column, QWidget* screen) {
    auto* area = new QWidget(screen);
    area->setObjectName(QStringLiteral("batchArea"));
    // Reserves the height of one bar plus one reason line even while the area is empty, so a
    // selection appearing does not change the column's least height.
    area->setMinimumHeight(reservedBatchHeight());
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(batchAreaSpacing);
    // AlignTop keeps shorter content at the top of the reserved space.
    layout->setAlignment(Qt::AlignTop);
    column->addWidget(area);
    return layout;
}

// The height is measured from throwaway widgets: a bar for a sample count of 2 with a bordered
// clear button, and a reason line.
int reservedBatchHeight() {
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(
        new KitButton(clearSelectionText, QStringLiteral("trash"), ButtonStyle::bordered, actions));
    const BatchSelectionBar sample(2, QStringLiteral("plugin"), actions);
    const std::unique_ptr<QWidget> line(makeBatchReasonLine(QStringLiteral("Batch"), nullptr));
    // Bar hint, plus batchAreaSpacing, plus the reason line's hint: the same stack that
    // addBatchBar builds when it has a reason.
    return sample.sizeHint().height() + batchAreaSpacing + line->sizeHint().height();
}

QWidget* makeStatusChip(bool ready, const std::optional<QString>& heldBy, const QString& readyText,
                        QWidget* parent) {
    SymbolLabel* chip = nullptr;
    // Precedence: not ready beats a running transaction, which beats ready. Each case gets its own
    // symbol and colour.
    if (!ready) {
        chip = new SymbolLabel(QStringLiteral("lock.shield"), pluginManagementRequiredText,
                               TextStyle::caption, Palette::amber(), parent);
    } else if (heldBy) {
        chip = new SymbolLabel(QStringLiteral("arrow.triangle.2.circlepath"), *heldBy, TextStyle::caption,
                               Palette::amber(), parent);
        // A sentence: it wraps beside the title rather than push the subtitle aside.
        chip->setWordWrap(true);
        chip->setMaximumWidth(statusChipMaximumWidth);
    } else {
        chip = new SymbolLabel(QStringLiteral("checkmark.shield.fill"), readyText, TextStyle::caption,
                               Palette::green(), parent);
    }
    chip->setObjectName(QStringLiteral("statusChip"));
    return chip;
}

QWidget* makeBatchReasonLine(const QString& text, QWidget* parent) {
    QLabel* label = makeLabel(text, TextStyle::caption2, Palette::amber(), parent);
    label->setObjectName(QStringLiteral("batchReason"));
    label->setWordWrap(true);
    // Kept wrapping by height for width: a bare policy would drop that, and the line would take
    // the height of its narrow size hint.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred, QSizePolicy::Label);
    // Without height-for-width, the wrapped label would get the height of its single-line hint and
    // clip its later lines.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

void addBatchBar(QVBoxLayout* batch, int count, const QString& noun, const std::vector<QWidget*>& buttons,
                 std::function<void()> onClear, const std::optional<QString>& reasonLine, QWidget* screen) {
    // The passed buttons are reparented into the row in their given order, and the clear button
    // always comes last.
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* button : buttons) {
        button->setParent(actions);
        row->addWidget(button);
    }
    auto* clear = new KitButton(clearSelectionText, QString(), ButtonStyle::plain, actions);
    clear->setObjectName(QStringLiteral("clearSelectionButton"));
    // With the screen as context, the clear handler is disconnected when the screen is destroyed.
    QObject::connect(clear, &QPushButton::clicked, screen, std::move(onClear));
    row->addWidget(clear);
    batch->addWidget(new BatchSelectionBar(count, noun, actions, screen));
    // The reason line is added only when there is a reason, below the bar.
    if (reasonLine)
        batch->addWidget(makeBatchReasonLine(*reasonLine, screen));
}

void replaceStatusHeader(QVBoxLayout* slot, const QString& title, const QString& subtitle, bool ready,
                         const std::optional<QString>& heldBy, const QString& readyText, QWidget* screen) {
    // The old header is removed first, so the slot holds only the new one.
    clearLayout(slot);
    // The chip is created without a parent and handed to PageHeader to place.
    slot->addWidget(
        new PageHeader(title, subtitle, makeStatusChip(ready, heldBy, readyText, nullptr), screen));
}

void addAmberBar(QVBoxLayout* bars, const std::optional<QString>& text, const QString& objectName,
                 QWidget* parent) {
    // No text means no bar, so callers can pass an optional reason straight through.
    if (!text)
        return;
    auto* bar = new InfoBar(*text, Palette::amber(), parent);
    bar->setObjectName(objectName);
    bars->addWidget(bar);
}

} // namespace quorvane
