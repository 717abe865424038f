/*
 * Builds the protected-plugins screen from two parts. A model filters the inventory store to
 * products with any protection and keeps the inspected product's id in a shared binding. A widget
 * shows three metric cards, a table and a detail pane over that model. The view wraps the
 * binding's setter so every change of the inspected id also redraws the table selection and the
 * inspector. Store changes run followStore before refresh, so the inspected id is settled before
 * the cards, rows and inspector are drawn again.
 */
#include "Views/Screens/Protected/ProtectedView.h"

#include "Store/PluginInventoryStore.h"
#include "Views/Kit/FlatSplitter.h"
#include "Views/Kit/InfoBar.h"
#include "Views/Kit/MetricCard.h"
#include "Views/Kit/PageHeader.h"
#include "Views/Kit/Palette.h"
#include "Views/Kit/PluginTable.h"
#include "Views/Kit/ProtectedDetailPane.h"
#include "Views/Screens/Shared/ScreenLayout.h"

#include <QHBoxLayout>
#include <QSet>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

ProtectedViewModel::ProtectedViewModel(PluginInventoryStore& store,
                                       Binding<std::optional<QUuid>> selectedPluginID)
    : m_store(store), m_selectedPluginID(std::move(selectedPluginID)) {}

std::optional<Plugin> ProtectedViewModel::selectedPlugin() const {
    const std::optional<QUuid> id = m_selectedPluginID.get();
    // An empty binding skips the lookup, and an id that is no longer in the store gives no index.
    const std::optional<std::size_t> found = id ? m_store.plugins().indexOf(*id) : std::nullopt;
    // A product whose protection level is 0 counts as unselected even while its id is bound, so
    // the inspector shows nothing for it.
    if (!found || m_store.plugins()[*found].protectionLevel() == 0)
        return std::nullopt;
    return m_store.plugins()[*found];
}

std::vector<Plugin> ProtectedViewModel::protectedPlugins() const {
    std::vector<Plugin> result;
    for (const Plugin& plugin : m_store.plugins()) {
        if (plugin.protectionLevel() != 0)
            result.push_back(plugin);
    }
    return result;
}

// Example: product A has two protected records out of three, and product B has one; both come from
// manufacturer X. That gives products 2, formats 3 and manufacturers 1, because unprotected
// records add nothing to formats.
ProtectedViewModel::Counts ProtectedViewModel::counts(const std::vector<Plugin>& protectedPlugins) {
    Counts counts;
    counts.products = qsizetype(protectedPlugins.size());
    QSet<QString> manufacturers;
    for (const Plugin& plugin : protectedPlugins) {
        plugin.forEachBundleRecord([&](const PluginBundleRecord& record) {
            if (record.isProtected)
                ++counts.formats;
        });
        manufacturers.insert(plugin.manufacturer);
    }
    counts.manufacturers = manufacturers.size();
    return counts;
}

std::vector<PluginBundleRecord> ProtectedViewModel::inspectorBundles() const {
    const std::optional<Plugin> selected = selectedPlugin();
    // Every record of the inspected product is returned, protected or not, so the pane lists all
    // of its formats.
    return selected ? selected->bundleRecords() : std::vector<PluginBundleRecord>{};
}

void ProtectedViewModel::appear() {
    // Store order decides which protected product comes first.
    const std::vector<Plugin> plugins = protectedPlugins();
    m_selectedPluginID.set(plugins.empty() ? std::nullopt : std::optional(plugins.front().id));
}

void ProtectedViewModel::setProtection(const Plugin& plugin, bool protect) {
    // The id is copied before the store call, so reselect never reads the plugin argument after
    // the store has changed.
    const QUuid id = plugin.id;
    m_store.setProtection(plugin, protect);
    reselect(id);
}

void ProtectedViewModel::setBundleProtection(const Plugin& plugin, const PluginBundleRecord& bundle,
                                             bool protect) {
    const QUuid id = plugin.id;
    m_store.setFormatProtection({plugin.id, bundle.id()}, protect);
    reselect(id);
}

void ProtectedViewModel::followStore() {
    if (const std::optional<QUuid> inspected = m_selectedPluginID.get())
        reselect(*inspected);
}

void ProtectedViewModel::reselect(const QUuid& id) {
    // Example: after unprotecting the inspected product, its id stays bound but selectedPlugin is
    // empty. appear then moves to the first protected product, or to none.
    m_selectedPluginID.set(id);
    if (!selectedPlugin())
        appear();
}

ProtectedView::ProtectedView(PluginInventoryStore& store, Binding<std::optional<QUuid>> selectedPluginID,
                             QWidget* parent)
    : QWidget(parent),
      m_model(store, {selectedPluginID.get, [this, set = selectedPluginID.set](std::optional<QUuid> id) {
                          set(id);
                          // Every set through the model's binding redraws the table selection and
                          // the inspector. So m_table and m_inspector must exist before the first
                          // set.
                          refreshInspector();
                      }}) {
    setObjectName(QStringLiteral("protectedView"));
    auto* column = makeScreenColumn(this);
    column->addWidget(new PageHeader(ProtectedTexts::title, ProtectedTexts::subtitle, nullptr, this));
    m_metrics = makeMetricRow(column);

    auto* split = new FlatSplitter(Qt::Horizontal, Palette::hairline(), this);
    split->setObjectName(QStringLiteral("protectedSplit"));
    split->setChildrenCollapsible(false);
    // The table reads the selection as the model's filtered product and writes it back as an id,
    // so picking a row drives the same binding.
    m_table = new PluginTable({[this] { return m_model.selectedPlugin(); },
                               [this](std::optional<Plugin> plugin) { m_model.select(plugin); }},
                              split);
    m_inspector = new ProtectedDetailPane(
        [this](const Plugin& plugin, bool protect) { m_model.setProtection(plugin, protect); },
        [this](const Plugin& plugin, const PluginBundleRecord& bundle, bool protect) {
            m_model.setBundleProtection(plugin, bundle, protect);
        },
        split);
    sizeInspector(m_inspector);
    m_table->setMinimumWidth(pluginTableMinimumWidth);
    split->addWidget(m_table);
    split->addWidget(m_inspector);
    split->setStretchFactor(0, 1);
    column->addWidget(split, 1);
    column->addWidget(new InfoBar(ProtectedTexts::footnote, Palette::accent(), this));

    // followStore runs first, so refresh draws the inspector with the settled id.
    connect(&store, &PluginInventoryStore::pluginsChanged, this, [this] {
        m_model.followStore();
        refresh();
    });
    // appear runs only now, once the table and the inspector exist, because its set reaches
    // refreshInspector.
    m_model.appear();
    refresh();
}

void ProtectedView::refresh() {
    const std::vector<Plugin> plugins = m_model.protectedPlugins();
    const auto counts = ProtectedViewModel::counts(plugins);
    replaceMetrics(
        m_metrics,
        {{QStringLiteral("shield.checkered"), QStringLiteral("Protected Products"),
          QString::number(counts.products), QStringLiteral("Full or partial protection"), Palette::amber()},
         {QStringLiteral("shippingbox"), QStringLiteral("Protected Formats"), QString::number(counts.formats),
          QStringLiteral("Individual format bundles"), Palette::accent()},
         {QStringLiteral("building.2"), QStringLiteral("Manufacturers"),
          QString::number(counts.manufacturers), QStringLiteral("Represented"), Palette::green()}});
    m_table->setPlugins(plugins);
    refreshInspector();
}

void ProtectedView::refreshInspector() {
    m_table->refreshSelection();
    m_inspector->setPlugin(m_model.selectedPlugin(), m_model.inspectorBundles());
}

} // namespace quorvane
