// The context bar under the preview: the selected source's icon, name and window buttons, and the
// toolbar made for its kind, fitted to the width of the central area.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "common/style-classes.hpp"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/toolbars/browser-toolbar.hpp"
#include "main-window/toolbars/color-source-toolbar.hpp"
#include "main-window/toolbars/combo-select-toolbar.hpp"
#include "main-window/toolbars/device-capture-toolbar.hpp"
#include "main-window/toolbars/game-capture-toolbar.hpp"
#include "main-window/toolbars/image-source-toolbar.hpp"
#include "main-window/toolbars/media-controls.hpp"
#include "main-window/toolbars/text-source-toolbar.hpp"

#include "ui_VUKBasic.h"

#include <QLayout>

#include <cstring>
#include <initializer_list>

namespace {

// Keeps the context bar in step with the selected scene item. UpdateContextBar is the centre: it
// refreshes the source actions, replaces the toolbar when it belongs to another source or a
// rebuild is forced, and then sets the icon, name and buttons. The toolbar is chosen by the
// source's media flag first and by its unversioned id after that. The bar's layout holds at most
// one toolbar, and ClearContextBar empties it before another goes in. Width changes only store a
// new size class and queue an unforced update.
bool is_one_of(const char *id, std::initializer_list<const char *> ids)
{
	for (const char *candidate : ids)
		if (strcmp(id, candidate) == 0)
			return true;
	return false;
}

// Prepare runs after the constructor has finished, so a virtual call made in it reaches Toolbar's
// own override.
template <typename Toolbar> QWidget *make_combo_toolbar(QWidget *parent, vuk_source *source)
{
	auto *toolbar = new Toolbar(parent, VUKSource(source));
	toolbar->Prepare();
	return toolbar;
}

// The toolbar for the source's kind, or null for kinds without one.
QWidget *make_source_toolbar(QWidget *parent, vuk_source *source, const char *id)
{
	// Tested before the ids, so a source with controllable media gets the transport controls
	// whatever its id is.
	if (vuk_source_get_output_flags(source) & VUK_SOURCE_CONTROLLABLE_MEDIA) {
		VUKDataAutoRelease settings = vuk_source_get_settings(source);
		// A network stream has no position to control.
		if (strcmp(id, "ffmpeg_source") == 0 && !vuk_data_get_bool(settings, "is_local_file"))
			return nullptr;
		auto *controls = new MediaControls(parent);
		controls->AttachSource(VUKSource(source));
		return controls;
	}
	if (strcmp(id, "browser_source") == 0)
		return new BrowserToolbar(parent, VUKSource(source));
	if (is_one_of(id, {"wasapi_input_capture", "wasapi_output_capture", "coreaudio_input_capture",
			   "coreaudio_output_capture", "pulse_input_capture", "pulse_output_capture",
			   "alsa_input_capture"}))
		return make_combo_toolbar<AudioCaptureToolbar>(parent, source);
	if (strcmp(id, "wasapi_process_output_capture") == 0)
		return make_combo_toolbar<ApplicationAudioCaptureToolbar>(parent, source);
	if (is_one_of(id, {"window_capture", "xcomposite_input"}))
		return make_combo_toolbar<WindowCaptureToolbar>(parent, source);
	if (is_one_of(id, {"monitor_capture", "display_capture", "xshm_input"}))
		return make_combo_toolbar<DisplayCaptureToolbar>(parent, source);
	if (strcmp(id, "dshow_input") == 0)
		return new DeviceCaptureToolbar(parent, VUKSource(source));
	if (strcmp(id, "game_capture") == 0)
		return new GameCaptureToolbar(parent, VUKSource(source));
	if (strcmp(id, "image_source") == 0)
		return new ImageSourceToolbar(parent, VUKSource(source));
	if (strcmp(id, "color_source") == 0)
		return new ColorSourceToolbar(parent, VUKSource(source));
	if (is_one_of(id, {"text_ft2_source", "text_gdiplus"}))
		return new TextSourceToolbar(parent, VUKSource(source));
	return nullptr;
}

// The toolbar in the bar still speaks of this source; only source toolbars and media controls can.
bool toolbar_shows(QLayout *layout, vuk_source *source)
{
	// The layout is either empty or holds the one toolbar at index 0. An empty space counts as not
	// showing the source, which makes the caller build a toolbar.
	QLayoutItem *entry = layout->count() ? layout->itemAt(0) : nullptr;
	QWidget *widget = entry ? entry->widget() : nullptr;
	// A toolbar whose source is gone returns null here, which differs from the selected source and
	// so marks the toolbar as stale.
	if (auto *toolbar = qobject_cast<SourceToolbar *>(widget))
		return toolbar->GetSource() == source;
	if (auto *controls = qobject_cast<MediaControls *>(widget))
		return controls->GetSource() == source;
	return false;
}

} // namespace

void VUKBasic::on_toggleContextBar_toggled(bool visible)
{
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "ShowContextToolbars", visible);
	ui->contextContainer->setVisible(visible);
	// Forced, so the update runs even while the container is not visible, and the toolbar is
	// rebuilt even for the same source.
	UpdateContextBar(true);
}

void VUKBasic::ShowContextBar()
{
	on_toggleContextBar_toggled(true);
	ui->toggleContextBar->setChecked(true);
}

void VUKBasic::HideContextBar()
{
	on_toggleContextBar_toggled(false);
	ui->toggleContextBar->setChecked(false);
}

void VUKBasic::ClearContextBar()
{
	QLayout *layout = ui->emptySpace->layout();
	// takeAt hands the layout item to the caller, and deleting the item does not delete its
	// widget, so both are deleted here, the widget first because it is reached through the item.
	// The widget goes at once, so none of its own code may still be running.
	if (QLayoutItem *entry = layout->count() ? layout->takeAt(0) : nullptr) {
		delete entry->widget();
		delete entry;
	}
}

void VUKBasic::UpdateContextBarDeferred(bool force)
{
	// Queued, so the update runs from the event loop after the current handler has returned. The
	// method is looked up by name at run time, so renaming UpdateContextBar means changing this
	// string too.
	QMetaObject::invokeMethod(this, "UpdateContextBar", Qt::QueuedConnection, Q_ARG(bool, force));
}

void VUKBasic::UpdateContextBarVisibility()
{
	const int width = ui->centralwidget->width();
	// A width of 740 gives Full, 739 gives Narrow and 599 gives Collapsed.
	const ContextBarWidth fit = width >= 740   ? ContextBarWidth::Full
				    : width >= 600 ? ContextBarWidth::Narrow
						   : ContextBarWidth::Collapsed;
	// Resizing within one size class changes nothing in the bar, so no update is queued.
	if (fit == ContextBarFit)
		return;
	ContextBarFit = fit;
	// Unforced is enough: between Full and Narrow a current toolbar stays and just the button
	// texts change, while after Collapsed the empty space counts as stale and a toolbar is built.
	UpdateContextBarDeferred(false);
}

void VUKBasic::UpdateSourceActions()
{
	const VUKSceneItem item = GetCurrentSceneItem();
	// The null test comes first, so no source is asked for when nothing is selected.
	const bool configurable = item && vuk_source_configurable(vuk_sceneitem_get_source(item));
	ui->actionSourceProperties->setEnabled(configurable);
	ui->actionRemoveSource->setEnabled(item);
	ui->actionSourceUp->setEnabled(item);
	ui->actionSourceDown->setEnabled(item);

	// Style rules may depend on the enabled state.
	for (QAction *action : ui->sourcesToolbar->actions()) {
		if (QWidget *widget = ui->sourcesToolbar->widgetForAction(action))
			RepolishWidget(widget);
	}
}

void VUKBasic::UpdateContextBar(bool force)
{
	// Done before the early return, because these actions belong to the sources list and must
	// follow the selection even while the context bar is hidden.
	UpdateSourceActions();
	if (!ui->contextContainer->isVisible() && !force)
		return;

	const VUKSceneItem item = GetCurrentSceneItem();

	QLayout *toolbarSpace = ui->emptySpace->layout();
	if (item) {
		vuk_source *source = vuk_sceneitem_get_source(item);
		const char *id = vuk_source_get_unversioned_id(source);
		// Read before any clearing, since it depends on the toolbar still in the layout.
		const bool stale = !toolbar_shows(toolbarSpace, source);

		ui->sourceInteractButton->setVisible(vuk_source_get_output_flags(source) & VUK_SOURCE_INTERACTION);

		// Too narrow for a toolbar: even a current one is removed, and force does not bring it
		// back.
		if (ContextBarFit == ContextBarWidth::Collapsed) {
			ClearContextBar();
		} else if (stale || force) {
			ClearContextBar();
			// Kinds without a toolbar return null and leave the space empty.
			if (QWidget *toolbar = make_source_toolbar(ui->emptySpace, source, id))
				toolbarSpace->addWidget(toolbar);
		}

		// Scenes and groups are sources too but have icons of their own; other ids go through
		// GetSourceIcon.
		const QIcon icon = strcmp(id, "scene") == 0   ? sceneIcon
				   : strcmp(id, "group") == 0 ? groupIcon
							      : GetSourceIcon(id);
		ui->contextSourceIcon->setPixmap(icon.pixmap(QSize(16, 16)));
		ui->contextSourceIconSpacer->hide();
		ui->contextSourceIcon->show();

		ui->contextSourceLabel->setText(QString::fromUtf8(vuk_source_get_name(source)));
		ui->sourceFiltersButton->setEnabled(true);
		ui->sourcePropertiesButton->setEnabled(vuk_source_configurable(source));
	} else {
		// With nothing selected the toolbar goes as well, so it cannot go on editing a source that
		// is no longer selected.
		ClearContextBar();
		ui->contextSourceIcon->hide();
		ui->contextSourceIconSpacer->show();
		ui->contextSourceLabel->setText(LocaleString("ContextBar.NoSelectedSource"));
		ui->sourceFiltersButton->setEnabled(false);
		ui->sourcePropertiesButton->setEnabled(false);
		ui->sourceInteractButton->hide();
	}

	// Narrow keeps the toolbar but reduces these buttons to their icons.
	const bool withText = ContextBarFit == ContextBarWidth::Full;
	ui->sourcePropertiesButton->setText(withText ? LocaleString("Properties") : QString());
	ui->sourceFiltersButton->setText(withText ? LocaleString("Filters") : QString());
	ui->sourceInteractButton->setText(withText ? LocaleString("Interact") : QString());
}
