#pragma once

#include "Model/Plugin.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/RoundedBox.h"

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace quorvane {

// The platform's "content unavailable" view: a large symbol, a title and a description, centred.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& symbol, const QString& title, const QString& description,
               QWidget* parent = nullptr);
};

// The frame of every detail pane: a scrolling panel that shows "Select a Plugin" while nothing is
// selected and, for a product, its name and manufacturer above the pane's own content.
class DetailShell : public PanelFrame {
    Q_OBJECT
public:
    explicit DetailShell(QWidget* parent = nullptr);

    // What a pane shows of a product: its content, and the footer that stays in view below it
    // however far the content scrolls (the pane's action on the whole product).
    struct Page {
        Page(QWidget* ownContent = nullptr, QWidget* ownFooter = nullptr)
            : content(ownContent), footer(ownFooter) {}
        QWidget* content;
        QWidget* footer;
    };

    // Replaces what the shell shows; the page is taken over, and dropped when `plugin` is none.
    void setPlugin(const std::optional<Plugin>& plugin, Page built);

    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* content() const { return m_content; }
    // Room for the footer and, above it, the empty state whole or a product's name, maker and first
    // facts: a screen short of height scrolls rather than squeeze the page below that.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A new widget for a pane's own content, to hand to setPlugin. It is made inside the viewport
    // so that it takes the viewport's style as it is built, not once more as it moves in.
    QWidget* newContent() const;
    // The same for a pane's footer.
    QWidget* newFooter() const;
    // Shows `rendering` (a pane's product, its records and the reasons it asked for) in place of
    // `shown`: nothing changes when they are equal; when only the reasons differ, `showReasons`
    // changes the content shown, keeping the focus as a rebuild does (a control it disables lends the
    // focus to its neighbour until it is enabled again); else `build` makes the content afresh.
    template <class Rendering, class ShowReasons, class Build>
    void showRendering(std::optional<Rendering>& shown, Rendering rendering, ShowReasons showReasons,
                       Build build) {
        if (shown && *shown == rendering)
            return;
        if (shown && shown->plugin && shown->plugin == rendering.plugin &&
            shown->bundles == rendering.bundles && m_content) {
            const FocusKeeper::Rebuild keepFocus = m_focus.rebuild();
            showReasons(rendering);
            shown = std::move(rendering);
            return;
        }
        const Page built = rendering.plugin ? Page(build(rendering)) : Page();
        const std::optional<Plugin> plugin = rendering.plugin;
        shown = std::move(rendering);
        DetailShell::setPlugin(plugin, built);
    }

private:
    // Shows the page only where it has room beside the footer.
    void fitPage();
    int footerHeight() const;

    QScrollArea* m_scroll;
    QWidget* m_footerSlot;
    QWidget* m_content = nullptr;
    std::optional<QUuid> m_shownID;
    // A new page keeps the focus where the old one had it; with no control left, the table beside.
    FocusKeeper m_focus;
};

// Makes `content` a detail pane's own content, named "inspectorContent": a column of sections 16
// pixels apart with no margins, which it returns.
QVBoxLayout* makeDetailColumn(QWidget* content);

} // namespace quorvane
