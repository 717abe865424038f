/*
 * Builds the Quarantine screen's detail pane and the Restore and Trash controls for each
 * quarantined bundle. setPlugin stores the product and bundles, and refresh asks the reason
 * closures into a Rendering. It then hands that to showRendering together with two callbacks:
 * showReasons, which updates existing controls, and buildContent, which builds new ones.
 * buildContent refills the pointers to the controls that reasons change (each bundle's actions,
 * the product's reason line and buttons), and showReasons reads those pointers back by bundle
 * index. Restores go through an alert; each Trash goes through a sheet from openTrashSheet, whose
 * closures reach the sheet through a shared QPointer holder.
 */
#include "Views/Kit/QuarantineDetailPane.h"

#include "Views/Kit/BundleCard.h"
#include "Views/Kit/ConfirmAlert.h"
#include "Views/Kit/FileManager.h"
#include "Views/Kit/KitButton.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PathBox.h"
#include "Views/Kit/SymbolLabel.h"
#include "Views/Kit/TrashConfirmationSheet.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace quorvane {

namespace {

// Looks up at run time the strings below; their context must stay "QuarantineDetailPane" or the
// lookups miss.
QString translated(const char* source) {
    return QCoreApplication::translate("QuarantineDetailPane", source);
}

namespace text {
// QT_TRANSLATE_NOOP only marks these for extraction; translated() does the lookup, and %1 is later
// filled with the bundle's format.
const char* const verified = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Verified");
const char* const originalLocation = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Original Location");
const char* const currentLocation = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Current Quarantine Location");
const char* const operationID = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Operation ID");
const char* const unavailable = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Unavailable");
const char* const reveal = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Reveal");
const char* const originalFolder = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Original Folder");
const char* const restorePlugin = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Restore Plugin\u2026");
const char* const trashPlugin = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Move Plugin to Trash\u2026");
const char* const restoreTitle = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Restore Plugin?");
const char* const restoreAction = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Restore All Formats");
const char* const restoreFormat = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Restore %1 Format\u2026");
const char* const restoreFormatTitle = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Restore %1 Format?");
const char* const restoreFormatAction = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Restore %1");
const char* const trashFormat = QT_TRANSLATE_NOOP("QuarantineDetailPane", "Move %1 Format to Trash\u2026");
} // namespace text

// The alert messages are composed as plain text, not looked up.
QString restoreMessage(const std::optional<Plugin>& plugin) {
    // With no product the message says "this plugin" instead of a name.
    return QStringLiteral("Quorvane will return every quarantined format for ") +
           (plugin ? plugin->name : QStringLiteral("this plugin")) + QStringLiteral(" as one transaction. ") +
           QStringLiteral("Existing files will never be overwritten.");
}

QString bundleRestoreMessage(const PluginBundleRecord& bundle) {
    return QStringLiteral("Only the selected ") + bundle.format + QStringLiteral(" bundle will return to ") +
           QStringLiteral("its recorded original location. Existing files will never be overwritten.");
}

// The first reason that applies: the restore reason, else the Trash reason.
std::optional<QString> reasonLineOf(const std::optional<QString>& restore,
                                    const std::optional<QString>& trash) {
    // Restore wins when both are set: restore "A" with trash "B" gives "A"; neither gives nullopt.
    return restore ? restore : trash;
}

KitButton* makeTrashButton(const QString& text, const std::optional<QString>& blockingReason,
                           QWidget* parent) {
    auto* button =
        makeActionButton(text, QStringLiteral("trash"), ButtonStyle::bordered, blockingReason, parent);
    // The red tint is set on top of the bordered action button, marking it as destructive.
    button->setTint(Palette::red());
    return button;
}

} // namespace

void presentTrashSheet(TrashSheetFrame* sheet) {
    sheet->open();
}

TrashSheetFrame* openTrashSheet(const TrashSheetMaker& make, std::function<void()> onConfirm,
                                const QString& objectName) {
    // The closures exist before the sheet; they find it through the holder, which forgets it once gone.
    auto holder = std::make_shared<QPointer<TrashSheetFrame>>();
    TrashSheetFrame* sheet = make(
        [holder] {
            if (*holder)
                (*holder)->dismiss();
        },
        [holder, action = std::move(onConfirm)] {
            // The action runs while the sheet is still up, and an empty std::function is skipped.
            if (action)
                action();
            if (*holder)
                (*holder)->dismiss();
        });
    *holder = sheet;
    sheet->setObjectName(objectName);
    presentTrashSheet(sheet);
    return sheet;
}

BundleQuarantineActions::BundleQuarantineActions(const Plugin& plugin, const PluginBundleRecord& bundle,
                                                 std::optional<QString> restoreBlockingReason,
                                                 std::optional<QString> trashBlockingReason,
                                                 BundleAction onRestore, BundleAction onTrash,
                                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("bundleQuarantineActions"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    // Built first so the reason line sits above both buttons; the restore reason takes precedence
    // over the trash reason.
    m_reason.emplace(stack, this, reasonLineOf(restoreBlockingReason, trashBlockingReason));

    auto* restore = makeActionButton(translated(text::restoreFormat).arg(bundle.format),
                                     QStringLiteral("arrow.uturn.backward"), ButtonStyle::borderedProminent,
                                     restoreBlockingReason, this);
    restore->setObjectName(QStringLiteral("restoreFormatButton"));
    m_restore = restore;
    // The restore runs only after its alert is confirmed, and the alert names the bundle's format
    // in title, message and button.
    confirmBeforeRunning(restore,
                         {translated(text::restoreFormatTitle).arg(bundle.format),
                          bundleRestoreMessage(bundle),
                          translated(text::restoreFormatAction).arg(bundle.format)},
                         plugin, bundle, std::move(onRestore));
    stack->addWidget(restore);

    auto* trash =
        makeTrashButton(translated(text::trashFormat).arg(bundle.format), trashBlockingReason, this);
    trash->setObjectName(QStringLiteral("trashFormatButton"));
    m_trash = trash;
    connect(trash, &QPushButton::clicked, this,
            [this, owner = plugin, record = bundle, action = std::move(onTrash)] {
                openTrashSheet(
                    [&](std::function<void()> onCancel, std::function<void()> onConfirm) {
                        return new TrashConfirmationSheet(owner, record, std::move(onCancel),
                                                          std::move(onConfirm), window());
                    },
                    [owner, record, action] {
                        if (action)
                            action(owner, record);
                    },
                    QStringLiteral("bundleTrashSheet"));
            });
    stack->addWidget(trash);
}

void BundleQuarantineActions::setBlockingReasons(const std::optional<QString>& restore,
                                                 const std::optional<QString>& trash) {
    // m_reason is always engaged after the constructor, so dereferencing it here is fine.
    m_reason->show(reasonLineOf(restore, trash));
    // Each button is enabled only when it has no blocking reason of its own.
    m_restore->setEnabled(!restore);
    m_trash->setEnabled(!trash);
}

QuarantineDetailPane::QuarantineDetailPane(Actions actions, QWidget* parent)
    : DetailShell(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("quarantineInspector"));
}

void QuarantineDetailPane::setPlugin(const std::optional<Plugin>& plugin,
                                     const std::vector<PluginBundleRecord>& bundles) {
    m_plugin = plugin;
    m_bundles = bundles;
    refresh();
}

void QuarantineDetailPane::refresh() {
    // Without a product no reason closure is called and bundleReasons stays empty.
    Rendering rendering{.plugin = m_plugin, .bundles = m_bundles};
    if (m_plugin) {
        if (m_actions.restoreReason)
            rendering.restoreReason = m_actions.restoreReason(*m_plugin);
        if (m_actions.trashReason)
            rendering.trashReason = m_actions.trashReason(*m_plugin);
        // One pair per bundle, in bundle order, so bundleReasons[i] belongs to m_bundles[i]; a
        // missing closure gives nullopt.
        for (const PluginBundleRecord& bundle : m_bundles) {
            rendering.bundleReasons.emplace_back(
                m_actions.bundleRestoreReason ? m_actions.bundleRestoreReason(*m_plugin, bundle)
                                              : std::nullopt,
                m_actions.bundleTrashReason ? m_actions.bundleTrashReason(*m_plugin, bundle) : std::nullopt);
        }
    }
    // m_shown holds the rendering last shown; the first callback only updates the reasons, the
    // second builds new content.
    showRendering(
        m_shown, std::move(rendering), [this](const Rendering& shown) { showReasons(shown); },
        [this](const Rendering& shown) { return buildContent(shown); });
}

void QuarantineDetailPane::showReasons(const Rendering& rendering) {
    // The controls are matched to the reasons by index. A QPointer that has become null, because
    // its card was destroyed, is skipped.
    for (std::size_t index = 0; index < m_bundleActions.size(); ++index) {
        if (m_bundleActions[index])
            m_bundleActions[index]->setBlockingReasons(rendering.bundleReasons[index].first,
                                                       rendering.bundleReasons[index].second);
    }
    if (m_productReason)
        m_productReason->show(reasonLineOf(rendering.restoreReason, rendering.trashReason));
    if (m_restoreButton)
        m_restoreButton->setEnabled(!rendering.restoreReason);
    if (m_trashButton)
        m_trashButton->setEnabled(!rendering.trashReason);
}

// Both whole-product confirmations act on the product they name, whatever the pane shows by the
// time they are confirmed.
void QuarantineDetailPane::presentRestoreConfirmation() {
    // named copies the product as the alert opens, so a later setPlugin does not change what gets
    // restored.
    presentConfirmation(this, translated(text::restoreTitle), restoreMessage(m_plugin),
                        translated(text::restoreAction), [this, named = m_plugin] {
                            if (named && m_actions.onRestore)
                                m_actions.onRestore(*named);
                        });
}

void QuarantineDetailPane::presentTrashConfirmation() {
    // Only one whole-product sheet at a time; m_trashSheet clears itself when the sheet is
    // destroyed, which lets a later click open a new one.
    if (m_trashSheet)
        return;
    m_trashSheet = openTrashSheet(
        [this](std::function<void()> onCancel, std::function<void()> onConfirm) {
            return new BatchTrashConfirmationSheet(1, static_cast<qint64>(m_bundles.size()),
                                                   std::move(onCancel), std::move(onConfirm), this);
        },
        [self = QPointer<QuarantineDetailPane>(this), named = m_plugin] {
            if (self && named && self->m_actions.onTrash)
                self->m_actions.onTrash(*named);
        },
        QStringLiteral("pluginTrashSheet"));
}

TrashSheetFrame* QuarantineDetailPane::trashSheet() const {
    return m_trashSheet;
}

QWidget* QuarantineDetailPane::buildContent(const Rendering& rendering) {
    // The controls of the content shown before go with it.
    m_bundleActions.clear();
    m_productReason.reset();
    // The rendering must hold a product, since it is dereferenced without a check.
    const Plugin& plugin = *rendering.plugin;
    auto* content = newContent();
    auto* stack = makeDetailColumn(content);
    // Indexing bundleReasons by bundle works because refresh adds one pair per bundle whenever a
    // product is present.
    for (size_t index = 0; index < rendering.bundles.size(); ++index)
        stack->addWidget(
            buildCard(plugin, rendering.bundles[index], rendering.bundleReasons[index], content));

    auto* actions = new QVBoxLayout;
    actions->setSpacing(8);
    stack->addLayout(actions);
    // The reason line is added to the actions layout before the two buttons, so it sits above
    // them.
    m_productReason.emplace(actions, content, reasonLineOf(rendering.restoreReason, rendering.trashReason));
    auto* restore = makeActionButton(translated(text::restorePlugin), QStringLiteral("arrow.uturn.backward"),
                                     ButtonStyle::borderedProminent, rendering.restoreReason, content);
    restore->setObjectName(QStringLiteral("restorePluginButton"));
    // The slot reads m_plugin when it runs, so the alert names the product shown at the time of
    // the click.
    connect(restore, &QPushButton::clicked, this, &QuarantineDetailPane::presentRestoreConfirmation);
    actions->addWidget(restore);
    m_restoreButton = restore;
    auto* trash = makeTrashButton(translated(text::trashPlugin), rendering.trashReason, content);
    trash->setObjectName(QStringLiteral("trashPluginButton"));
    connect(trash, &QPushButton::clicked, this, &QuarantineDetailPane::presentTrashConfirmation);
    actions->addWidget(trash);
    m_trashButton = trash;
    return content;
}

QWidget*
QuarantineDetailPane::buildCard(const Plugin& plugin, const PluginBundleRecord& bundle,
                                const std::pair<std::optional<QString>, std::optional<QString>>& reasons,
                                QWidget* parent) {
    auto* card = new BundleCard(bundle, 12, parent);
    auto* format = makeLabel(bundle.format, TextStyle::headline, std::nullopt, card);
    auto* badge = new SymbolLabel(QStringLiteral("checkmark.circle"), translated(text::verified),
                                  TextStyle::caption, Palette::green(), card);
    badge->setObjectName(QStringLiteral("verifiedBadge"));
    card->addHeader(format, badge);

    // With no recorded original path, the current path is shown and used for the folder button.
    const QString original = bundle.originalPath.value_or(bundle.path);
    auto* originalBox = new PathBox(translated(text::originalLocation), original, card);
    originalBox->setObjectName(QStringLiteral("originalLocation"));
    card->addRow(originalBox);
    auto* currentBox = new PathBox(translated(text::currentLocation),
                                   bundle.quarantinePath.value_or(translated(text::unavailable)), card);
    currentBox->setObjectName(QStringLiteral("currentQuarantineLocation"));
    card->addRow(currentBox);
    auto* operationBox =
        new PathBox(translated(text::operationID),
                    bundle.quarantineOperationID.value_or(translated(text::unavailable)), card);
    operationBox->setObjectName(QStringLiteral("operationID"));
    card->addRow(operationBox);

    auto* buttons = new QHBoxLayout;
    auto* reveal =
        new KitButton(translated(text::reveal), QStringLiteral("folder"), ButtonStyle::bordered, card);
    reveal->setObjectName(QStringLiteral("revealButton"));
    // Computed once at build time; the reveal lambda keeps this copy, and the connection ends when
    // the button is destroyed.
    const QString current = currentBundleLocation(bundle);
    connect(reveal, &QPushButton::clicked, reveal, [current] { revealInFileManager(current); });
    auto* folder = new KitButton(translated(text::originalFolder), QStringLiteral("folder"),
                                 ButtonStyle::bordered, card);
    folder->setObjectName(QStringLiteral("originalFolderButton"));
    connect(folder, &QPushButton::clicked, folder, [original] { openParentFolder(original); });
    buttons->addWidget(reveal);
    buttons->addWidget(folder);
    buttons->addStretch(1);
    card->addRow(buttons);

    // The pane's bundle handlers are copied into each card's actions. Each pointer is stored in
    // bundle order so showReasons can match it to bundleReasons by index.
    auto* actions = new BundleQuarantineActions(plugin, bundle, reasons.first, reasons.second,
                                                m_actions.onRestoreBundle, m_actions.onTrashBundle, card);
    card->addRow(actions);
    m_bundleActions.emplace_back(actions);
    return card;
}

} // namespace quorvane
