#pragma once
// The session's script-built widgets laid over its output: one layer per
// widget of the root's snapshot, in name order (the last name on top), each at
// the top-left corner on the window's background colour. The layer is made
// only when the snapshot changes, and lets every click through to the output:
// script widgets are for display only.

#include <QColor>
#include <QWidget>

#include <memory>

#include "jsx_widgets/src/widget.h"

namespace tavrin_ui::components::session_pane::script_widgets {

// A Qt widget for one element tree.
QWidget* build(const jsx_widgets::widget::Element& element, QWidget* parent);

class ScriptWidgetsLayer : public QWidget {
public:
    ScriptWidgetsLayer(QColor background, QWidget* parent = nullptr);

    // Builds the widgets anew when `snapshot` is not the one shown.
    void sync(const std::shared_ptr<const jsx_widgets::widget::Inner>& snapshot);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_layers();

    QColor background_;
    std::shared_ptr<const jsx_widgets::widget::Inner> shown_;
    std::vector<QWidget*> layers_;
};

}  // namespace tavrin_ui::components::session_pane::script_widgets
