#pragma once

#include "Views/Kit/AppSection.h"
#include "Views/Kit/Binding.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvane {

// The navigation state several screens share, owned by the root view: the selected section, the
// id of the product selected in a plugin table (each screen shows its own record of it) and the
// Inventory screen's search text. Screens get bindings to it, so they survive every section switch.
class NavigationState : public QObject {
    Q_OBJECT
public:
    explicit NavigationState(QObject* parent = nullptr);

    // Inventory at launch; none while the user has cleared the sidebar selection.
    std::optional<AppSection> section() const { return m_section; }
    void setSection(std::optional<AppSection> section);
    std::optional<QUuid> selectedPluginID() const { return m_selectedPluginID; }
    void setSelectedPluginID(const std::optional<QUuid>& id);
    QString query() const { return m_query; }
    void setQuery(const QString& query);

    Binding<std::optional<AppSection>> sectionBinding();
    Binding<std::optional<QUuid>> selectedPluginIDBinding();
    Binding<QString> queryBinding();

signals:
    void sectionChanged();
    void selectedPluginIDChanged();
    void queryChanged();

private:
    std::optional<AppSection> m_section = AppSection::inventory;
    std::optional<QUuid> m_selectedPluginID;
    QString m_query;
};

} // namespace quorvane
