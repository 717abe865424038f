/*
 * Holds the navigation values that screens share and signals each change. Each setter compares the
 * new value with the stored one and emits only when they differ, so setting the same value twice
 * emits once. The binding factories wrap the getter and setter in lambdas that capture this, so a
 * binding must not be used after this object is destroyed.
 */
#include "App/NavigationState.h"

namespace quorvane {

NavigationState::NavigationState(QObject* parent) : QObject(parent) {}

void NavigationState::setSection(std::optional<AppSection> section) {
    if (section == m_section)
        return;
    m_section = section;
    emit sectionChanged();
}

void NavigationState::setSelectedPluginID(const std::optional<QUuid>& id) {
    if (id == m_selectedPluginID)
        return;
    m_selectedPluginID = id;
    emit selectedPluginIDChanged();
}

void NavigationState::setQuery(const QString& query) {
    // Any change of the typed text is a change, so the raw comparison is the right one here.
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
}

Binding<std::optional<AppSection>> NavigationState::sectionBinding() {
    return {[this] { return section(); }, [this](std::optional<AppSection> value) { setSection(value); }};
}

Binding<std::optional<QUuid>> NavigationState::selectedPluginIDBinding() {
    return {[this] { return selectedPluginID(); },
            [this](std::optional<QUuid> value) { setSelectedPluginID(value); }};
}

Binding<QString> NavigationState::queryBinding() {
    return {[this] { return query(); }, [this](QString value) { setQuery(value); }};
}

} // namespace quorvane
