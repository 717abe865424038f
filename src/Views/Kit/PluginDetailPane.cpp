/*
 * Shows one plugin in the detail pane: its metadata rows and a protection control. Below them
 * comes either a WaveShell hosting note, or one card per format bundle plus a product-wide
 * quarantine button in the footer. setPlugin stores the plugin and bundles, and refresh asks the
 * Actions callbacks for blocking reasons, packing everything into a Rendering. That Rendering goes
 * to showRendering with two callbacks: showReasons, which updates the current controls in place,
 * and buildContent, which builds a new page. buildContent records the reason line, the quarantine
 * button and one slot per bundle, which showReasons later walks by index.
 */
#include "Views/Kit/PluginDetailPane.h"

#include "Views/Kit/BundleCard.h"
#include "Views/Kit/ConfirmAlert.h"
#include "Views/Kit/DetailRow.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Kit/KitButton.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PathBox.h"
#include "Views/Kit/ProtectionControl.h"
#include "Views/Kit/SymbolLabel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Looks the string up in the PluginDetailPane context, the same context the QT_TRANSLATE_NOOP
// entries below are marked under.
QString translated(const char* source) {
    return QCoreApplication::translate("PluginDetailPane", source);
}

namespace text {
// These entries are only marked for extraction; each one is translated at its point of use through
// translated().
const char* const version = QT_TRANSLATE_NOOP("PluginDetailPane", "Version");
const char* const formats = QT_TRANSLATE_NOOP("PluginDetailPane", "Formats");
const char* const architecture = QT_TRANSLATE_NOOP("PluginDetailPane", "Architecture");
const char* const size = QT_TRANSLATE_NOOP("PluginDetailPane", "Size");
const char* const hostingHeading = QT_TRANSLATE_NOOP("PluginDetailPane", "WaveShell Hosting");
const char* const hostingNote = QT_TRANSLATE_NOOP(
    "PluginDetailPane",
    "This registered Waves Audio Unit is hosted by a shared WaveShell. Quorvane lists it by "
    "product name but never treats it as an independently movable bundle.");
const char* const discoverySource = QT_TRANSLATE_NOOP("PluginDetailPane", "Discovery Source");
const char* const bundlesHeading = QT_TRANSLATE_NOOP("PluginDetailPane", "Format Bundles");
const char* const rescanHint = QT_TRANSLATE_NOOP(
    "PluginDetailPane", "Run a new scan to create per-format path records for this plugin.");
const char* const quarantinePlugin = QT_TRANSLATE_NOOP("PluginDetailPane", "Quarantine Plugin\u2026");
const char* const quarantineTitle = QT_TRANSLATE_NOOP("PluginDetailPane", "Move Plugin to Quarantine?");
const char* const quarantineAction = QT_TRANSLATE_NOOP("PluginDetailPane", "Move All Formats");
const char* const quarantinedState = QT_TRANSLATE_NOOP("PluginDetailPane", "Quarantined");
const char* const protectedState = QT_TRANSLATE_NOOP("PluginDetailPane", "Protected");
const char* const managedElsewhere =
    QT_TRANSLATE_NOOP("PluginDetailPane", "Managed from the Quarantine screen");
// At each use, %1 is filled with the bundle's format name.
const char* const quarantineFormat = QT_TRANSLATE_NOOP("PluginDetailPane", "Quarantine %1 Format\u2026");
const char* const quarantineFormatTitle = QT_TRANSLATE_NOOP("PluginDetailPane", "Quarantine %1 Format?");
const char* const quarantineFormatAction = QT_TRANSLATE_NOOP("PluginDetailPane", "Move %1 to Quarantine");
} // namespace text

// The two alert messages are composed as plain text, not looked up.
QString quarantineMessage(const std::optional<Plugin>& plugin) {
    // Without a plugin, the message names "this plugin" instead.
    return QStringLiteral("Quorvane will move every active detected format for ") +
           (plugin ? plugin->name : QStringLiteral("this plugin")) + QStringLiteral(" as one transaction. ") +
           QStringLiteral("If any format fails, completed moves will be rolled back.");
}

QString bundleQuarantineMessage(const Plugin& plugin, const PluginBundleRecord& bundle) {
    return QStringLiteral("Only the selected ") + bundle.format + QStringLiteral(" bundle will move. ") +
           QStringLiteral("Every other installed format for ") + plugin.name +
           QStringLiteral(" will remain in place.");
}

// Every section heading shares one object name, so it can be found by name whatever its text.
QLabel* makeHeading(const QString& text, QWidget* parent) {
    auto* label = makeLabel(text, TextStyle::headline, std::nullopt, parent);
    label->setObjectName(QStringLiteral("sectionHeading"));
    return label;
}

} // namespace

// A single format's quarantine button with its reason line above it. confirmBeforeRunning is given
// the alert's texts, the plugin, the bundle and onQuarantine for the button.
BundleQuarantineControl::BundleQuarantineControl(const Plugin& plugin, const PluginBundleRecord& bundle,
                                                 std::optional<QString> blockingReason,
                                                 BundleAction onQuarantine, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("bundleQuarantineControl"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    // Held in an optional because ReasonLine has no default constructor and needs the layout that
    // is made just above.
    m_reason.emplace(stack, this, blockingReason);
    m_button =
        makeActionButton(translated(text::quarantineFormat).arg(bundle.format), QStringLiteral("shippingbox"),
                         ButtonStyle::borderedProminent, blockingReason, this);
    m_button->setObjectName(QStringLiteral("quarantineFormatButton"));
    confirmBeforeRunning(m_button,
                         {translated(text::quarantineFormatTitle).arg(bundle.format),
                          bundleQuarantineMessage(plugin, bundle),
                          translated(text::quarantineFormatAction).arg(bundle.format)},
                         plugin, bundle, std::move(onQuarantine));
    stack->addWidget(m_button);
}

// Keeps the reason line and the button's enabled state in step with the same reason, without
// rebuilding the control.
void BundleQuarantineControl::setBlockingReason(const std::optional<QString>& reason) {
    m_reason->show(reason);
    m_button->setEnabled(!reason);
}

PluginDetailPane::PluginDetailPane(Actions actions, QWidget* parent)
    : DetailShell(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("pluginInspector"));
}

void PluginDetailPane::setPlugin(const std::optional<Plugin>& plugin,
                                 const std::vector<PluginBundleRecord>& bundles) {
    m_plugin = plugin;
    m_bundles = bundles;
    refresh();
}

void PluginDetailPane::refresh() {
    // The reasons start empty. With no plugin, a shell-hosted plugin or no bundles, no callback is
    // asked.
    Rendering rendering{m_plugin, m_bundles, std::nullopt, {}};
    if (m_plugin && m_plugin->status != PluginStatus::hostedByShell && !m_bundles.empty()) {
        if (m_actions.quarantineReason)
            rendering.quarantineReason = m_actions.quarantineReason(*m_plugin);
        for (const PluginBundleRecord& bundle : m_bundles) {
            // A quarantined bundle has no quarantine control, so it gets nullopt without asking.
            // Every bundle still gets one entry, so bundleReasons lines up index for index with
            // m_bundles.
            const bool asked = !bundle.isQuarantined() && m_actions.bundleQuarantineReason;
            rendering.bundleReasons.push_back(asked ? m_actions.bundleQuarantineReason(*m_plugin, bundle)
                                                    : std::nullopt);
        }
    }
    // showRendering receives m_shown along with the new Rendering and both ways of showing it:
    // updating the reasons on the current page, or building a new one.
    showRendering(
        m_shown, std::move(rendering), [this](const Rendering& shown) { showReasons(shown); },
        [this](const Rendering& shown) { return buildContent(shown); });
}

void PluginDetailPane::showReasons(const Rendering& rendering) {
    // m_productReason is empty whenever the last page built had no footer, as for a hosted plugin
    // or one without bundles.
    if (m_productReason)
        m_productReason->show(rendering.quarantineReason);
    if (m_quarantineButton)
        m_quarantineButton->setEnabled(!rendering.quarantineReason);
    // One control per record; none for a quarantined one.
    for (std::size_t index = 0; index < m_bundleControls.size(); ++index) {
        // Each control is paired by index with the reason for the same bundle, since both follow
        // bundle order.
        if (BundleQuarantineControl* control = m_bundleControls[index])
            control->setBlockingReason(rendering.bundleReasons[index]);
    }
}

void PluginDetailPane::presentQuarantineConfirmation() {
    // The alert acts on the product it names, whatever the pane shows by the time it is confirmed.
    presentConfirmation(this, translated(text::quarantineTitle), quarantineMessage(m_plugin),
                        translated(text::quarantineAction), [this, named = m_plugin] {
                            // With no plugin or no onQuarantine callback, confirming does nothing.
                            if (named && m_actions.onQuarantine)
                                m_actions.onQuarantine(*named);
                        });
}

DetailShell::Page PluginDetailPane::buildContent(const Rendering& rendering) {
    // The controls of the content shown before go with it.
    m_bundleControls.clear();
    m_productReason.reset();
    // Requires rendering.plugin to hold a plugin; it is dereferenced without a check.
    const Plugin& plugin = *rendering.plugin;
    auto* content = newContent();
    auto* stack = makeDetailColumn(content);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    rows->addWidget(new DetailRow(translated(text::version), plugin.version, content));
    rows->addWidget(
        new DetailRow(translated(text::formats), plugin.formats.join(QStringLiteral(", ")), content));
    rows->addWidget(new DetailRow(translated(text::architecture), plugin.architecture, content));
    rows->addWidget(new DetailRow(translated(text::size), plugin.size, content));
    stack->addLayout(rows);
    // The whole plugin's protection control is shown for every plugin, shell-hosted ones included.
    stack->addWidget(new ProtectionControl(plugin, m_actions.onSetProtection, content));
    stack->addWidget(makeDivider(content));

    // A shell-hosted plugin shows the hosting note and its discovery path instead of bundles, and
    // gets no footer or quarantine button.
    if (plugin.status == PluginStatus::hostedByShell) {
        stack->addWidget(makeHeading(translated(text::hostingHeading), content));
        stack->addWidget(new InfoBar(translated(text::hostingNote), Palette::accent(), content));
        stack->addWidget(new PathBox(translated(text::discoverySource), plugin.path, content));
        return content;
    }
    stack->addWidget(makeHeading(translated(text::bundlesHeading), content));
    // With no bundle records, the pane asks for a rescan and also has no footer.
    if (rendering.bundles.empty()) {
        stack->addWidget(new InfoBar(translated(text::rescanHint), Palette::accent(), content));
        return content;
    }
    // Cards are built in bundle order. Each buildCard call appends exactly one m_bundleControls
    // entry, which keeps showReasons' indexes aligned.
    for (size_t index = 0; index < rendering.bundles.size(); ++index)
        stack->addWidget(
            buildCard(plugin, rendering.bundles[index], rendering.bundleReasons[index], content));

    // In view at the smallest window too, where the metadata alone fills the pane.
    auto* footer = newFooter();
    auto* action = new QVBoxLayout(footer);
    action->setContentsMargins(0, 0, 0, 0);
    action->setSpacing(6);
    // Both the footer's reason line and its button follow rendering.quarantineReason; showReasons
    // later updates both in place.
    m_productReason.emplace(action, footer, rendering.quarantineReason);
    auto* button = makeActionButton(translated(text::quarantinePlugin), QStringLiteral("shippingbox"),
                                    ButtonStyle::borderedProminent, rendering.quarantineReason, footer);
    button->setObjectName(QStringLiteral("quarantinePluginButton"));
    connect(button, &QPushButton::clicked, this, &PluginDetailPane::presentQuarantineConfirmation);
    action->addWidget(button);
    // Kept so that showReasons can enable or disable the button without a rebuild.
    m_quarantineButton = button;
    return {content, footer};
}

QWidget* PluginDetailPane::buildCard(const Plugin& plugin, const PluginBundleRecord& bundle,
                                     const std::optional<QString>& reason, QWidget* parent) {
    auto* card = new BundleCard(bundle, 9, parent);
    auto* format = makeLabel(bundle.format, TextStyle::body, std::nullopt, card);
    format->setFont(systemFont(bodyPixelSize, QFont::Bold));
    const bool quarantined = bundle.isQuarantined();
    // The state reads Quarantined first, then Protected, and otherwise the architecture. For
    // example, a bundle that is both protected and quarantined reads Quarantined.
    const QString state = quarantined          ? translated(text::quarantinedState)
                          : bundle.isProtected ? translated(text::protectedState)
                                               : bundle.architecture;
    auto* stateLabel =
        makeLabel(state, TextStyle::caption,
                  quarantined || bundle.isProtected ? Palette::amber() : Palette::secondaryText(), card);
    stateLabel->setObjectName(QStringLiteral("bundleState"));
    card->addHeader(format, stateLabel);

    auto* size = makeLabel(bundle.size, TextStyle::caption, Palette::secondaryText(), card);
    size->setObjectName(QStringLiteral("bundleSize"));
    card->addRow(size);
    // The location is computed once and used both for the path text and for the reveal button.
    const QString location = currentBundleLocation(bundle);
    auto* path = new WrappingText(location, monospacedFont(10), 100, card);
    path->setObjectName(QStringLiteral("bundleLocation"));
    setForeground(path, Palette::secondaryText());
    card->addRow(path);
    card->addRow(makeRevealFormatButton(bundle.format, location, card));

    if (quarantined) {
        auto* managed = new SymbolLabel(QStringLiteral("shippingbox"), translated(text::managedElsewhere),
                                        TextStyle::caption, Palette::amber(), card);
        managed->setObjectName(QStringLiteral("managedFromQuarantineLabel"));
        card->addRow(managed);
        // An empty slot keeps m_bundleControls aligned with the bundle list for showReasons.
        m_bundleControls.emplace_back();
    } else {
        card->addRow(new BundleProtectionControl(plugin, bundle, m_actions.onSetBundleProtection, card));
        auto* control =
            new BundleQuarantineControl(plugin, bundle, reason, m_actions.onQuarantineBundle, card);
        card->addRow(control);
        m_bundleControls.emplace_back(control);
    }
    return card;
}

} // namespace quorvane
