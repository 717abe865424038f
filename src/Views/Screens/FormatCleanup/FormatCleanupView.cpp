/*
 * Builds the format cleanup screen inside a scroll area: a header with the preview button, the
 * preset cards with the custom format checkboxes, a review area, a recent runs panel and the note
 * bars. The screen owns its FormatCleanupViewModel. Card clicks, checkbox toggles and button
 * clicks go to the view-model, and its signals drive the refresh methods, which rebuild widgets
 * from its state. PresetCard is a painted button whose height depends on its width, so every card
 * in the row reserves the lines of the longest description. The confirmation alert is opened and
 * closed to follow the view-model's showConfirmation.
 */
#include "Views/Screens/FormatCleanup/FormatCleanupView.h"

#include "HelperClient/PluginManagementService.h"
#include "Store/PluginInventoryStore.h"
#include "Views/Kit/KitButton.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/RoundedBox.h"
#include "Views/Kit/SymbolIcons.h"
#include "Views/Kit/TextStyle.h"
#include "Views/Screens/FormatCleanup/FormatCleanupReview.h"
#include "Views/Screens/FormatCleanup/FormatCleanupRunController.h"
#include "Views/Screens/Shared/ScreenLayout.h"
#include "Views/Screens/Shared/ScreenServices.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace quorvane {

namespace {

// Inset on all four sides of a card, between its outline and its text.
constexpr int cardPadding = 12;
// Floor for a card's text block, applied in heightForWidth before the padding is added.
constexpr int cardMinimumTextHeight = 52;

QColor noteColor(FormatCleanupViewModel::Tint tint) {
    // Only the blue tint maps to the accent; every other tint is shown in amber.
    return tint == FormatCleanupViewModel::Tint::blue ? Palette::accent() : Palette::amber();
}

// The screen's own information bar: the filled information symbol in `color`, the text in the
// secondary colour, on a bar tinted with `color`.
QWidget* makeCleanupInfoBar(const QString& text, const QColor& color, QWidget* parent) {
    // The fill is the colour at 8% opacity and the border at 35%, with corners of radius 8.
    auto* bar = new RoundedBox(withOpacity(color, 0.08), withOpacity(color, 0.35), 8, parent);
    bar->setObjectName(QStringLiteral("cleanupInfoBar"));
    bar->setProperty("noteText", text);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* icon = new QLabel(bar);
    icon->setPixmap(symbolPixmap(u"info.circle.fill", color, 14));
    // The icon is top-aligned so it stays beside the first line when the text wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* label = makeLabel(text, TextStyle::caption, Palette::secondaryText(), bar);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return bar;
}

} // namespace

PresetCard::PresetCard(FormatCleanupPresetKind preset, QWidget* parent)
    : QAbstractButton(parent), m_preset(preset) {
    // Each card's object name is built from its preset kind's text, so every card gets a distinct
    // name.
    setObjectName(QStringLiteral("presetCard_") + formatCleanupPresetKindTexts().text(preset));
    setText(title(preset));
    setToolTip(summary(preset));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With height-for-width set, the layout asks heightForWidth for the card's height at the width
    // it gives.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PresetCard::setCurrent(bool current) {
    // An unchanged state skips the repaint.
    if (current == m_current)
        return;
    m_current = current;
    update();
}

namespace {

constexpr int leastDescriptionLines = 2;
constexpr int titleGap = 4;
constexpr int cardHintWidth = 160;

QFont titleFontOfCards() {
    return systemFont(bodyPixelSize, QFont::DemiBold);
}

// The lines the longest description needs on a card `width` wide, at least two: every card of the
// row takes that many, so that the cards stand equally tall and each description shows whole.
int descriptionLinesAt(int width) {
    // Wraps every preset's summary at the card's inner width with no line limit and keeps the
    // largest count. Summaries needing 1, 3 and 2 lines give 3; if all need 1, the floor of 2
    // holds.
    int lines = leastDescriptionLines;
    for (const FormatCleanupPresetKind preset : allFormatCleanupPresetKinds())
        lines = std::max(lines, wrapText(summary(preset), textFont(TextStyle::caption2),
                                         width - 2 * cardPadding, std::numeric_limits<int>::max())
                                    .neededLines);
    return lines;
}

} // namespace

bool PresetCard::hasHeightForWidth() const {
    return true;
}

int PresetCard::heightForWidth(int width) const {
    // The title over the descriptions' lines, never less than the card's least text height.
    const int text = QFontMetrics(titleFontOfCards()).height() + titleGap +
                     descriptionLinesAt(width) * QFontMetrics(textFont(TextStyle::caption2)).lineSpacing();
    return qMax(cardMinimumTextHeight, text) + 2 * cardPadding;
}

QSize PresetCard::sizeHint() const {
    return QSize(cardHintWidth, heightForWidth(cardHintWidth));
}

QSize PresetCard::minimumSizeHint() const {
    // The minimum width is 100, but the height comes from the hint width of 160. At narrower
    // widths the layout uses heightForWidth instead.
    return QSize(100, sizeHint().height());
}

void PresetCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel so the 1-pixel stroke falls on pixel centres and is not cut at the
    // edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, m_current ? withOpacity(Palette::accent(), 0.16) : Palette::raisedPanel());
    painter.setPen(QPen(m_current ? Palette::accent() : Palette::hairline(), 1));
    painter.drawPath(shape);
    if (hasFocus()) {
        // The keyboard's ring: the accent, lighter on the chosen card that is outlined in it already.
        QPainterPath ring;
        // The ring sits 1.5 pixels in, with a radius of 7 to match, so it lies just inside the
        // card's outline.
        ring.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
        painter.setPen(QPen(m_current ? Palette::accent().lighter(160) : Palette::accent(), 2));
        painter.drawPath(ring);
    }

    const QRect inner = rect().adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
    const QFont titleFont = titleFontOfCards();
    const QFontMetrics titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    // The title keeps to one line and is elided at the inner width.
    painter.drawText(QRect(inner.left(), inner.top(), inner.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text(), Qt::ElideRight, inner.width()));
    // Whole lines, as many as the description needs.
    const QFont descriptionFont = textFont(TextStyle::caption2);
    const int lineHeight = QFontMetrics(descriptionFont).lineSpacing();
    painter.setFont(descriptionFont);
    painter.setPen(Palette::secondaryText());
    int top = inner.top() + titleMetrics.height() + titleGap;
    // Draws the wrapped lines one below another, each one line spacing high, starting under the
    // title and the gap.
    for (const QString& line : descriptionLinesShown()) {
        painter.drawText(QRect(inner.left(), top, inner.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line);
        top += lineHeight;
    }
}

QStringList PresetCard::descriptionLinesShown() const {
    // Wrapping stops at the row's shared line count, so no card draws more lines than
    // heightForWidth reserved.
    return wrapText(summary(m_preset), textFont(TextStyle::caption2), width() - 2 * cardPadding,
                    descriptionLinesAt(width()))
        .lines;
}

FormatCleanupView::FormatCleanupView(PluginManagementService& managementService, PluginInventoryStore& store,
                                     const TransactionJournals& journals, const CleanupRuns& cleanupRuns,
                                     FormatCleanupRunController& run, const ScreenServices& services,
                                     QWidget* parent)
    : QWidget(parent), m_viewModel(new FormatCleanupViewModel(store, journals, cleanupRuns, managementService,
                                                              run, services.formatters, this)) {
    setObjectName(QStringLiteral("formatCleanupView"));
    QScrollArea* scroll = makeScreenScrollArea(this, QStringLiteral("formatCleanupScroll"));
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("formatCleanupContent"));
    scroll->setWidget(content);
    QVBoxLayout* column = makeScreenColumn(content);

    // Header.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* titleLabel = makeLabel(FormatCleanupTexts::title, TextStyle::body, std::nullopt, content);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setFont(systemFont(28, QFont::Bold));
    titles->addWidget(titleLabel);
    auto* subtitle =
        makeLabel(FormatCleanupTexts::subtitle, TextStyle::body, Palette::secondaryText(), content);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    m_buildPreview = new KitButton(FormatCleanupTexts::buildPreview, QStringLiteral("eye"),
                                   ButtonStyle::borderedProminent, content);
    m_buildPreview->setObjectName(QStringLiteral("buildPreviewButton"));
    m_buildPreview->setMinimumHeight(32);
    header->addWidget(m_buildPreview, 0, Qt::AlignTop);
    column->addLayout(header);

    // Presets.
    auto* presetPanel = new PanelFrame(content);
    presetPanel->setObjectName(QStringLiteral("presetPanel"));
    auto* presetColumn = new QVBoxLayout(presetPanel);
    presetColumn->setContentsMargins(14, 14, 14, 14);
    presetColumn->setSpacing(12);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    for (const FormatCleanupPresetKind preset : allFormatCleanupPresetKinds()) {
        auto* card = new PresetCard(preset, presetPanel);
        m_cards[preset] = card;
        cards->addWidget(card);
        connect(card, &QAbstractButton::clicked, m_viewModel,
                [this, preset] { m_viewModel->setPreset(preset); });
    }
    presetColumn->addLayout(cards);
    m_customRow = new QWidget(presetPanel);
    m_customRow->setObjectName(QStringLiteral("customFormatRow"));
    auto* customLayout = new QHBoxLayout(m_customRow);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->setSpacing(18);
    customLayout->addWidget(makeLabel(FormatCleanupTexts::customRowLabel, TextStyle::caption,
                                      Palette::secondaryText(), m_customRow));
    for (const QString& format : customCleanupFormats()) {
        auto* box = new QCheckBox(format, m_customRow);
        box->setObjectName(QStringLiteral("customFormat_") + format);
        // Kept by format so refreshPreset can set each box from the view-model's custom formats.
        m_customBoxes[format] = box;
        customLayout->addWidget(box);
        connect(box, &QCheckBox::toggled, m_viewModel,
                [this, format](bool on) { m_viewModel->setCustomFormat(format, on); });
    }
    customLayout->addStretch(1);
    presetColumn->addWidget(m_customRow);
    column->addWidget(presetPanel);

    // Review area.
    m_reviewArea = new QStackedWidget(content);
    m_reviewArea->setObjectName(QStringLiteral("reviewArea"));
    // Page 0 is the empty state and page 1 the review; refreshPlan picks between them by these
    // indexes.
    m_reviewArea->addWidget(makeEmptyState(QStringLiteral("noPreview"), QStringLiteral("slider.horizontal.3"),
                                           FormatCleanupTexts::noPreviewTitle,
                                           FormatCleanupTexts::noPreviewDescription, m_reviewArea, 220));
    m_review = new FormatCleanupReview(*m_viewModel, m_reviewArea);
    m_reviewArea->addWidget(m_review);
    column->addWidget(m_reviewArea);

    // Recent runs.
    m_recentPanel = new PanelFrame(content);
    m_recentPanel->setObjectName(QStringLiteral("recentRunsPanel"));
    auto* recentLayout = new QVBoxLayout(m_recentPanel);
    recentLayout->setContentsMargins(14, 14, 14, 14);
    auto* recentBody = new QWidget;
    // The rows layout belongs to recentBody. refreshRecentRuns uses its parent widget as the
    // parent of each row.
    m_recentRows = new QVBoxLayout(recentBody);
    m_recentRows->setContentsMargins(0, 10, 0, 0);
    m_recentRows->setSpacing(8);
    m_recentGroup = new DisclosureGroup(FormatCleanupTexts::recentRuns, recentBody, m_recentPanel);
    m_recentGroup->setObjectName(QStringLiteral("recentRunsGroup"));
    recentLayout->addWidget(m_recentGroup);
    column->addWidget(m_recentPanel);
    // A restored run's row goes, and the panel with the last one: the screen starts again from the
    // preview.
    m_recentFocus.emplace(
        m_recentPanel, [this] { return this; }, m_buildPreview);

    // Notes.
    m_notes = new QWidget(content);
    m_notes->setObjectName(QStringLiteral("cleanupNotes"));
    m_noteLayout = new QVBoxLayout(m_notes);
    m_noteLayout->setContentsMargins(0, 0, 0, 0);
    m_noteLayout->setSpacing(18);
    column->addWidget(m_notes);
    column->addStretch(1);

    connect(m_buildPreview, &QPushButton::clicked, m_viewModel, &FormatCleanupViewModel::buildCleanupPreview);
    connect(m_viewModel, &FormatCleanupViewModel::presetChanged, this, &FormatCleanupView::refreshPreset);
    connect(m_viewModel, &FormatCleanupViewModel::customFormatsChanged, this,
            &FormatCleanupView::refreshPreset);
    connect(m_viewModel, &FormatCleanupViewModel::planChanged, this, &FormatCleanupView::refreshPlan);
    connect(m_viewModel, &FormatCleanupViewModel::stateChanged, this, &FormatCleanupView::refreshState);
    connect(m_viewModel, &FormatCleanupViewModel::confirmationChanged, this,
            &FormatCleanupView::refreshConfirmation);
    // The first refresh shows the view-model's current state before any of its signals arrive.
    refreshPreset();
    refreshPlan();
    refreshState();
}

FormatCleanupView::~FormatCleanupView() {
    // An alert still open belongs to the window; it must not outlive the view-model it calls.
    if (m_confirmation)
        delete m_confirmation.data();
}

void FormatCleanupView::refreshPreset() {
    for (auto& [preset, card] : m_cards)
        card->setCurrent(preset == m_viewModel->preset());
    m_customRow->setVisible(m_viewModel->preset() == FormatCleanupPresetKind::custom);
    for (auto& [format, box] : m_customBoxes) {
        // The blocker stops setChecked from sending toggled back into setCustomFormat while the
        // box only follows the view-model.
        const QSignalBlocker blocker(box);
        box->setChecked(m_viewModel->customFormats().contains(format));
    }
    // refreshState sets the button's enabled state too, since it depends on more than the preset.
    m_buildPreview->setEnabled(m_viewModel->canBuildPreview());
}

void FormatCleanupView::refreshPlan() {
    // A plan shows the review on page 1; without one, the empty state on page 0 is shown.
    m_reviewArea->setCurrentIndex(m_viewModel->plan() ? 1 : 0);
}

void FormatCleanupView::refreshState() {
    m_buildPreview->setEnabled(m_viewModel->canBuildPreview());
    std::vector<FormatCleanupViewModel::Note> notes = m_viewModel->notes();
    // The note bars are rebuilt only when the notes differ from those shown, so an unchanged state
    // leaves the widgets alone.
    if (notes != m_shownNotes) {
        clearLayout(m_noteLayout);
        for (const FormatCleanupViewModel::Note& note : notes)
            m_noteLayout->addWidget(makeCleanupInfoBar(note.text, noteColor(note.tint), m_notes));
        m_shownNotes = std::move(notes);
    }
    refreshRecentRuns();
}

void FormatCleanupView::refreshRecentRuns() {
    // Taken before the rows are cleared and held until the method returns, across the rebuild.
    const FocusKeeper::Rebuild keepFocus = m_recentFocus->rebuild();
    const std::vector<FormatCleanupViewModel::RecentRun> runs = m_viewModel->recentRuns();
    // With no runs, the whole panel is hidden, including the group title.
    m_recentPanel->setVisible(!runs.empty());
    const bool enabled = m_viewModel->canRestoreRuns();
    // Rows are rebuilt only when the run list changes, but the buttons' enabled state is set below
    // on every call.
    if (runs != m_shownRuns) {
        m_shownRuns = runs;
        clearLayout(m_recentRows);
        QWidget* body = m_recentRows->parentWidget();
        for (const FormatCleanupViewModel::RecentRun& run : runs) {
            auto* row = new QWidget(body);
            row->setObjectName(QStringLiteral("recentRun_") + run.id.toString(QUuid::WithoutBraces));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(3);
            auto* name = makeLabel(title(run.preset), TextStyle::body, std::nullopt, row);
            name->setFont(systemFont(bodyPixelSize, QFont::DemiBold));
            texts->addWidget(name);
            auto* caption = makeLabel(FormatCleanupTexts::remainCaption(run.remaining), TextStyle::caption,
                                      Palette::secondaryText(), row);
            caption->setObjectName(QStringLiteral("recentRunCaption"));
            texts->addWidget(caption);
            line->addLayout(texts);
            line->addStretch(1);
            auto* restore = new KitButton(FormatCleanupTexts::restoreCompletedRun,
                                          QStringLiteral("arrow.uturn.backward"), ButtonStyle::bordered, row);
            restore->setObjectName(QStringLiteral("restoreCompletedRunButton"));
            connect(restore, &QPushButton::clicked, m_viewModel,
                    [this, id = run.id] { m_viewModel->restoreCompletedRun(id); });
            line->addWidget(restore);
            m_recentRows->addWidget(row);
        }
    }
    // Every row's button has the same object name, so this finds all of them, whether just built
    // or kept from before.
    for (auto* button : m_recentPanel->findChildren<KitButton*>(QStringLiteral("restoreCompletedRunButton")))
        button->setEnabled(enabled);
}

void FormatCleanupView::refreshConfirmation() {
    if (m_viewModel->showConfirmation()) {
        // A second request while the alert is open does not open another one.
        if (!m_confirmation)
            m_confirmation = presentCleanupConfirmation(this, *m_viewModel);
    } else if (m_confirmation) {
        QMessageBox* open = m_confirmation;
        // The pointer is cleared before close, so the view holds no pointer to the alert while it
        // closes and deletes itself.
        m_confirmation = nullptr;
        open->close();
    }
}

} // namespace quorvane
