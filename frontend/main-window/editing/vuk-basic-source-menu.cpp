// The context menu of the sources list and of the preview: what can be done with the clicked item
// and its source, and for the preview its own switches.
#include "main-window/vuk-basic.hpp"

#include "dialogs/color-select.hpp"
#include "common/locale-string.hpp"
#include "main-window/editing/render-option-menus.hpp"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/preview/vuk-basic-preview.hpp"

#include "ui_VUKBasic.h"

#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QWidgetAction>

#include <memory>

namespace {

// Preset n is painted in its colour at a third of full opacity wherever "bgColor" is n.
QString color_preset_style_sheet()
{
	// Preset n is the row at index n - 1, so the order of the rows is tied to the preset numbers.
	const int presets[8][3] = {{255, 68, 68}, {255, 255, 68}, {68, 255, 68}, {68, 255, 255},
				   {68, 68, 255}, {255, 68, 255}, {68, 68, 68},  {255, 255, 255}};
	QString sheet;
	for (int n = 1; n <= 8; n++) {
		const int *rgb = presets[n - 1];
		// For n = 1 this adds *[bgColor="1"]{background-color:rgba(255,68,68,33%);}, which matches
		// on the dynamic property of a widget.
		sheet += QString("*[bgColor=\"%1\"]{background-color:rgba(%2,%3,%4,33%);}")
				 .arg(n)
				 .arg(rgb[0])
				 .arg(rgb[1])
				 .arg(rgb[2]);
	}
	return sheet;
}

// The stored preset is 0 for no colour, 1 for a custom colour and n + 1 for button n, while the
// buttons carry plain n in "bgColor". The custom entry and button 1 therefore both carry 1, and
// the value alone does not tell them apart.
void BuildColorMenu(QMenu *menu, QWidgetAction *widgetAction, ColorSelect *select, vuk_sceneitem *item,
		    QObject *receiver)
{
	menu->setStyleSheet(color_preset_style_sheet());
	VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(item);
	// An item that never had a colour reads as 0, which checks the "Clear" entry.
	vuk_data_set_default_int(settings, "color-preset", 0);
	const long long preset = vuk_data_get_int(settings, "color-preset");

	auto add_choice = [&](const char *key, int bgColor) {
		QAction *action = menu->addAction(LocaleString(key), receiver, SLOT(ColorChange()));
		action->setCheckable(true);
		action->setProperty("bgColor", bgColor);
		action->setChecked(preset == bgColor);
	};
	add_choice("Clear", 0);
	add_choice("CustomColor", 1);
	menu->addSeparator();

	// The widget action takes ownership of the colour widget here.
	widgetAction->setDefaultWidget(select);
	for (int n = 1; n <= 8; n++) {
		auto *button = select->findChild<QPushButton *>(QString("preset%1").arg(n));
		if (!button)
			continue;
		button->setProperty("bgColor", n);
		// A stored preset of 4 puts the border on button 3.
		if (preset == n + 1)
			button->setStyleSheet("border: 2px solid black");
		QObject::connect(button, SIGNAL(released()), receiver, SLOT(ColorChange()));
	}
	menu->addAction(widgetAction);
}

// The source's mixer strip shows unless its private settings say otherwise.
void add_hide_mixer_entry(QMenu &popup, VUKBasic *main, vuk_source *source)
{
	VUKDataAutoRelease settings = vuk_source_get_private_settings(source);
	const bool hidden = vuk_data_get_bool(settings, "mixer_hidden");
	QAction *action = popup.addAction(LocaleString("HideMixer"));
	action->setCheckable(true);
	action->setChecked(hidden);
	VUKWeakSourceAutoRelease weakSource = vuk_source_get_weak_source(source);
	// The source is captured weakly because it may be gone when the entry is clicked. The state is
	// captured by value, so a click writes the opposite of what the menu showed.
	QObject::connect(action, &QAction::triggered, main, [main, weak = VUKWeakSource(weakSource.Get()), hidden] {
		VUKSourceAutoRelease target = vuk_weak_source_get_source(weak);
		if (!target)
			return;
		VUKDataAutoRelease privateSettings = vuk_source_get_private_settings(target);
		vuk_data_set_bool(privateSettings, "mixer_hidden", !hidden);
		// Sent after the setting is written, so a listener that looks it up by uuid finds the new
		// value.
		emit main->mixerStatusChanged(QString::fromUtf8(vuk_source_get_uuid(target)));
	});
}

constexpr uint32_t minimum_output_size = 32;

} // namespace

// The popup lives on the stack and exec blocks until it closes. Submenus made by
// NewKeptSourceSubmenu outlive it and are deleted at the next fill.
void VUKBasic::CreateSourcePopupMenu(int row, bool preview)
{
	QMenu popup(this);
	FillSourceContextMenu(popup, row, preview);
	popup.exec(QCursor::pos());
}

// QMenu::addMenu does not take ownership of a submenu, so the submenu is parented to the main
// window and listed for deletion at the next fill.
QMenu *VUKBasic::NewKeptSourceSubmenu(QMenu &popup, const QString &title)
{
	auto *menu = new QMenu(title, this);
	sourceMenuKept.emplace_back(menu);
	popup.addMenu(menu);
	return menu;
}

void VUKBasic::FillSourceContextMenu(QMenu &popup, int row, bool preview)
{
	// A kept pointer reads null if its object is already gone, and deleting null does nothing. The
	// deletes must come before the list is cleared, or the menus would pile up under the window.
	for (const QPointer<QObject> &kept : sourceMenuKept)
		delete kept.data();
	sourceMenuKept.clear();

	vuk_sceneitem *item = nullptr;
	vuk_source *source = nullptr;
	uint32_t flags = 0;
	// Row -1 stands for no item. Then, as for a row past the end, item and source stay null and
	// the flags 0, so the capability tests below are all false.
	if (row != -1) {
		SourceTreeModel *model = ui->sources->GetModel();
		item = row < model->rowCount() ? model->Get(row) : nullptr;
		source = item ? vuk_sceneitem_get_source(item) : nullptr;
		flags = source ? vuk_source_get_output_flags(source) : 0;
	}
	const bool hasVideo = flags & VUK_SOURCE_VIDEO;
	const bool hasAudio = flags & VUK_SOURCE_AUDIO;
	// Compared with the whole mask, so a source that has just some of its bits does not count as
	// async video.
	const bool isAsyncVideo = (flags & VUK_SOURCE_ASYNC_VIDEO) == VUK_SOURCE_ASYNC_VIDEO;
	const bool hasInteraction = flags & VUK_SOURCE_INTERACTION;

	if (QMenu *addSource = BuildAddSourceMenu()) {
		// Reparenting makes the menu go with the popup. The window flags are passed along because
		// setParent without them resets them, and the menu would no longer open as a popup.
		addSource->setParent(&popup, addSource->windowFlags());
		popup.addMenu(addSource);
		popup.addSeparator();
	}

	if (preview) {
		QAction *enable = popup.addAction(LocaleString("Basic.Main.PreviewConextMenu.Enable"), this,
						  &VUKBasic::TogglePreview);
		enable->setCheckable(true);
		enable->setChecked(vuk_display_enabled(ui->preview->GetDisplay()));
		enable->setEnabled(!previewProgramMode);
		// This action and the scaling menu belong to the window's ui; the popup shows them without
		// owning them.
		popup.addAction(ui->actionLockPreview);
		popup.addMenu(ui->scalingMenu);
		QMenu *projector = NewKeptSourceSubmenu(popup, LocaleString("Projector.Open.Preview"));
		FillProjectorMonitorMenu(projector, this, &VUKBasic::OpenPreviewProjector);
		projector->addSeparator();
		projector->addAction(LocaleString("Projector.Window"), this, &VUKBasic::OpenPreviewWindow);
	}
	if (hasVideo) {
		QMenu *projector = NewKeptSourceSubmenu(popup, LocaleString("Projector.Open.Source"));
		FillProjectorMonitorMenu(projector, this, &VUKBasic::OpenSourceProjector);
		projector->addSeparator();
		projector->addAction(LocaleString("Projector.Window"), this, &VUKBasic::OpenSourceWindow);
	}

	popup.addSeparator();
	if (preview)
		popup.addAction(LocaleString("Screenshot.Preview"), this, &VUKBasic::ScreenshotScene);
	if (hasVideo)
		popup.addAction(LocaleString("Screenshot.Source"), this, &VUKBasic::ScreenshotSelectedSource);
	popup.addSeparator();

	// Without an item there is nothing to edit, so the menu ends with the paste entries.
	if (row == -1) {
		popup.addAction(ui->actionPasteRef);
		popup.addAction(ui->actionPasteDup);
		return;
	}

	// The background colour belongs to the row in the sources list, so the preview's menu leaves
	// it out, and the mixer entry with it.
	if (!preview && item) {
		// Its widget action and colour widget go with it.
		QMenu *colorMenu = NewKeptSourceSubmenu(popup, LocaleString("ChangeBG"));
		BuildColorMenu(colorMenu, new QWidgetAction(colorMenu), new ColorSelect(colorMenu), item, this);
		if (hasAudio)
			add_hide_mixer_entry(popup, this, source);
		popup.addSeparator();
	}

	if (hasVideo && source) {
		BuildScaleFilterMenu(NewKeptSourceSubmenu(popup, LocaleString("ScaleFiltering")), item, this,
				     SLOT(SetScaleFilter()));
		BuildBlendingModeMenu(NewKeptSourceSubmenu(popup, LocaleString("BlendingMode")), item, this,
				      SLOT(SetBlendingMode()));
		BuildBlendingMethodMenu(NewKeptSourceSubmenu(popup, LocaleString("BlendingMethod")), item, this,
					SLOT(SetBlendingMethod()));
		// Deinterlacing works on the source, so it gets the source where the menus above get the
		// item.
		if (isAsyncVideo)
			BuildDeinterlacingMenu(NewKeptSourceSubmenu(popup, LocaleString("Deinterlacing")), source, this,
					       SLOT(SetDeinterlacingMode()), SLOT(SetDeinterlacingOrder()));
		// Builds the menu for showing first, then the one for hiding, and hands both to the popup.
		for (const bool visible : {true, false}) {
			QMenu *transitions = CreateVisibilityTransitionMenu(visible);
			transitions->setParent(&popup, transitions->windowFlags());
			popup.addMenu(transitions);
		}
		popup.addSeparator();
		QAction *resize = popup.addAction(LocaleString("ResizeOutputSizeOfSource"), this,
						  &VUKBasic::ResizeOutputSizeOfSource);
		// Resizing is offered only while no video output is active and both sides reach the
		// minimum: 1920 by 31 leaves it disabled.
		resize->setEnabled(!vuk_video_active() && vuk_source_get_width(source) >= minimum_output_size &&
				   vuk_source_get_height(source) >= minimum_output_size);
	}

	popup.addSeparator();
	popup.addMenu(ui->orderMenu);
	if (hasVideo)
		popup.addMenu(ui->transformMenu);
	popup.addSeparator();

	// At most one of the two entries appears, and the test for grouping comes first.
	if (ui->sources->OnlyTopLevelItemsSelected()) {
		popup.addSeparator();
		popup.addAction(LocaleString("Basic.Main.GroupItems"), ui->sources, &SourceTree::GroupSelectedItems);
	} else if (ui->sources->OnlyGroupsSelected()) {
		popup.addSeparator();
		popup.addAction(LocaleString("Basic.Main.Ungroup"), ui->sources, &SourceTree::UngroupSelectedGroups);
	}

	popup.addSeparator();
	popup.addAction(ui->actionCopySource);
	popup.addAction(ui->actionPasteRef);
	popup.addAction(ui->actionPasteDup);
	popup.addSeparator();

	// Audio-only sources get the filter entries too, whereas the transform menu above needs video.
	if (hasVideo || hasAudio) {
		popup.addAction(ui->actionCopyFilters);
		popup.addAction(ui->actionPasteFilters);
		popup.addSeparator();
	}

	popup.addAction(ui->actionRemoveSource);
	if (renameSource)
		popup.addAction(renameSource);
	popup.addSeparator();

	if (hasInteraction)
		popup.addAction(LocaleString("Interact"), this, &VUKBasic::on_actionInteract_triggered);
	// The lambda lets OpenFilters use its default argument, which a direct connection to the
	// method could not.
	popup.addAction(LocaleString("Filters"), this, [this] { OpenFilters(); });
	QAction *properties =
		popup.addAction(LocaleString("Properties"), this, &VUKBasic::on_actionSourceProperties_triggered);
	// The entry stays visible but disabled when there is no source or the source has nothing to
	// configure.
	properties->setEnabled(source && vuk_source_configurable(source));
}
