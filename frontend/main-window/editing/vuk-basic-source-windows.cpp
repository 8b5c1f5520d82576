// The main window's source windows: properties, interaction and transform, one of each kind at a
// time, opened for a given source or item or for the current item.
#include "main-window/vuk-basic.hpp"

#include "dialogs/vuk-basic-interaction.hpp"
#include "dialogs/vuk-basic-properties.hpp"
#include "dialogs/vuk-basic-transform.hpp"

#include "ui_VUKBasic.h"

namespace {

// The window of that kind closes first; one that refuses to close keeps its place.
template <typename Window> bool close_open_window(const QPointer<Window> &window)
{
	return !window || window->close();
}

template <typename Window> void show_source_window(QPointer<Window> &slot, Window *window)
{
	slot = window;
	window->show();
	window->setAttribute(Qt::WA_DeleteOnClose, true);
}

// The given source, or the current item's.
vuk_source *given_or_current(const VUKSource &source, vuk_sceneitem *currentItem)
{
	if (source)
		return source;
	return currentItem ? vuk_sceneitem_get_source(currentItem) : nullptr;
}

} // namespace

void VUKBasic::CreatePropertiesWindow(vuk_source *source)
{
	if (!close_open_window(properties))
		return;
	show_source_window(properties, new VUKBasicProperties(this, VUKSource(source)));
}

void VUKBasic::CreateInteractionWindow(vuk_source *source)
{
	if (!close_open_window(interaction))
		return;
	show_source_window(interaction, new VUKBasicInteraction(this, VUKSource(source)));
}

void VUKBasic::CreateEditTransformWindow(vuk_sceneitem *item)
{
	if (!close_open_window(transformWindow))
		return;
	auto *window = new VUKBasicTransform(item, this);
	connect(ui->scenes, &QListWidget::currentItemChanged, window, &VUKBasicTransform::onSceneChanged);
	show_source_window(transformWindow, window);
}

void VUKBasic::OpenProperties(const VUKSource &source)
{
	if (vuk_source *target = given_or_current(source, GetCurrentSceneItem()))
		CreatePropertiesWindow(target);
}

void VUKBasic::OpenInteraction(const VUKSource &source)
{
	if (vuk_source *target = given_or_current(source, GetCurrentSceneItem()))
		CreateInteractionWindow(target);
}

void VUKBasic::OpenEditTransform(const VUKSceneItem &item)
{
	const VUKSceneItem target = item ? item : GetCurrentSceneItem();
	if (target)
		CreateEditTransformWindow(target);
}

void VUKBasic::on_actionSourceProperties_triggered()
{
	OpenProperties();
}

void VUKBasic::on_actionInteract_triggered()
{
	OpenInteraction();
}
