// The General page: language, updates, output warnings, snapping, projectors, the tray, the
// preview, studio mode and multiview.
#include "settings/vuk-basic-settings.hpp"

#include "app/app-paths.hpp"
#include "app/update/update-branches.hpp"
#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "common/settings-host.hpp"
#include "app/window-display-affinity.hpp"
#include "main-window/studio/vuk-projector.hpp"
#include "ui_VUKBasicSettingsGeneral.h"

#include "libvuk/vuk.h"

#include <QGuiApplication>
#include <QStandardItemModel>
#include <QWindow>

namespace {

// Fills the General page from the stored settings and, on save, writes the edits back and pushes
// many of them straight to the running windows. Loading runs under the shared loading flag so that
// filling a widget is not taken for a user's edit; saving mostly relies on WidgetChanged to find
// real edits. Values live in three places: the user config for most, the app config for updates,
// and main's config for the statistics option. BoolKey rows drive loading only, and
// SaveGeneralSettings names the same keys again, so a renamed key must change in both. When
// saving, a value is written before the call that makes the main window act on it.
struct BoolKey {
	// A pointer to member instead of a widget pointer, because the table is built at compile time,
	// before any page exists. The loader combines it with the page's form to reach the real check
	// box.
	QCheckBox *Ui::VUKBasicSettingsGeneral::*widget;
	const char *section;
	const char *key;
};

// The check boxes of user.ini that load as they are, in the order they load.
constexpr BoolKey LoadedUserBools[] = {
	{&Ui::VUKBasicSettingsGeneral::recordWhenStreaming, "BasicWindow", "RecordWhenStreaming"},
	{&Ui::VUKBasicSettingsGeneral::keepRecordStreamStops, "BasicWindow", "KeepRecordingWhenStreamStops"},
	{&Ui::VUKBasicSettingsGeneral::replayWhileStreaming, "BasicWindow", "ReplayBufferWhileStreaming"},
	{&Ui::VUKBasicSettingsGeneral::keepReplayStreamStops, "BasicWindow", "KeepReplayBufferStreamStops"},
	{&Ui::VUKBasicSettingsGeneral::systemTrayEnabled, "BasicWindow", "SysTrayEnabled"},
	{&Ui::VUKBasicSettingsGeneral::systemTrayWhenStarted, "BasicWindow", "SysTrayWhenStarted"},
	{&Ui::VUKBasicSettingsGeneral::systemTrayAlways, "BasicWindow", "SysTrayMinimizeToTray"},
	{&Ui::VUKBasicSettingsGeneral::saveProjectors, "BasicWindow", "SaveProjectors"},
	{&Ui::VUKBasicSettingsGeneral::closeProjectors, "BasicWindow", "CloseExistingProjectors"},
	{&Ui::VUKBasicSettingsGeneral::snappingEnabled, "BasicWindow", "SnappingEnabled"},
	{&Ui::VUKBasicSettingsGeneral::screenSnapping, "BasicWindow", "ScreenSnapping"},
	{&Ui::VUKBasicSettingsGeneral::centerSnapping, "BasicWindow", "CenterSnapping"},
	{&Ui::VUKBasicSettingsGeneral::sourceSnapping, "BasicWindow", "SourceSnapping"},
	{&Ui::VUKBasicSettingsGeneral::warnBeforeStreamStart, "BasicWindow", "WarnBeforeStartingStream"},
	{&Ui::VUKBasicSettingsGeneral::previewSpacingHelpers, "BasicWindow", "SpacingHelpersEnabled"},
	{&Ui::VUKBasicSettingsGeneral::warnBeforeStreamStop, "BasicWindow", "WarnBeforeStoppingStream"},
	{&Ui::VUKBasicSettingsGeneral::warnBeforeRecordStop, "BasicWindow", "WarnBeforeStoppingRecord"},
	{&Ui::VUKBasicSettingsGeneral::hideProjectorCursor, "BasicWindow", "HideProjectorCursor"},
	{&Ui::VUKBasicSettingsGeneral::projectorAlwaysOnTop, "BasicWindow", "ProjectorAlwaysOnTop"},
	{&Ui::VUKBasicSettingsGeneral::overflowHide, "BasicWindow", "OverflowHidden"},
	{&Ui::VUKBasicSettingsGeneral::overflowAlwaysVisible, "BasicWindow", "OverflowAlwaysVisible"},
	{&Ui::VUKBasicSettingsGeneral::overflowSelectionHide, "BasicWindow", "OverflowSelectionHidden"},
	{&Ui::VUKBasicSettingsGeneral::previewSafeAreas, "BasicWindow", "ShowSafeAreas"},
	{&Ui::VUKBasicSettingsGeneral::automaticSearch, "General", "AutomaticCollectionSearch"},
	{&Ui::VUKBasicSettingsGeneral::doubleClickSwitch, "BasicWindow", "TransitionOnDoubleClick"},
	{&Ui::VUKBasicSettingsGeneral::studioPortraitLayout, "BasicWindow", "StudioPortraitLayout"},
	{&Ui::VUKBasicSettingsGeneral::prevProgLabelToggle, "BasicWindow", "StudioModeLabels"},
	{&Ui::VUKBasicSettingsGeneral::multiviewMouseSwitch, "BasicWindow", "MultiviewMouseSwitch"},
	{&Ui::VUKBasicSettingsGeneral::multiviewDrawNames, "BasicWindow", "MultiviewDrawNames"},
	{&Ui::VUKBasicSettingsGeneral::multiviewDrawAreas, "BasicWindow", "MultiviewDrawAreas"},
};

// The multiview layouts in list order, with the code each stores.
constexpr std::pair<const char *, int> MultiviewLayouts[] = {
	{"Basic.Settings.General.MultiviewLayout.Horizontal.Top", 0},
	{"Basic.Settings.General.MultiviewLayout.Horizontal.Bottom", 1},
	{"Basic.Settings.General.MultiviewLayout.Vertical.Left", 2},
	{"Basic.Settings.General.MultiviewLayout.Vertical.Right", 3},
	{"Basic.Settings.General.MultiviewLayout.Horizontal.18Scene.Top", 5},
	{"Basic.Settings.General.MultiviewLayout.Horizontal.Extended.Top", 4},
	{"Basic.Settings.General.MultiviewLayout.4Scene", 6},
	{"Basic.Settings.General.MultiviewLayout.9Scene", 7},
	{"Basic.Settings.General.MultiviewLayout.16Scene", 8},
	{"Basic.Settings.General.MultiviewLayout.25Scene", 9},
};

// A translated branch name or description replaces the branch's own.
void TranslateBranchInfo(const QString &name, QString &displayName, QString &description)
{
	// For a branch named "beta" the key looked up is "Basic.Settings.General.ChannelName.beta".
	const QString translatedName =
		LocaleString(("Basic.Settings.General.ChannelName." + name).toUtf8().constData());
	// A result that still begins like a key counts as untranslated, and the branch's own text
	// stays. Name and description are tested separately, so one can be translated without the
	// other.
	if (!translatedName.startsWith("Basic.Settings."))
		displayName = translatedName;
	const QString translatedDescription =
		LocaleString(("Basic.Settings.General.ChannelDescription." + name).toUtf8().constData());
	if (!translatedDescription.startsWith("Basic.Settings."))
		description = translatedDescription;
}

// findData gives -1 for data that is not in the list, and the selection is then left alone. In a
// freshly filled box that means the first item, which Qt selects when it is added to an empty
// list.
void SelectItemByData(QComboBox *box, const QVariant &data)
{
	const int index = box->findData(data);
	if (index >= 0)
		box->setCurrentIndex(index);
}

} // namespace

// Shows the language names but keeps the locale id as item data, which is what gets saved.
void VUKBasicSettings::LoadLanguageList()
{
	QComboBox *language = generalUi->language;
	language->clear();
	const std::string &current = App()->GetLocale();
	for (const auto &[id, name] : GetLocaleNames()) {
		language->addItem(QString::fromStdString(name), QString::fromStdString(id));
		// The item just added is the last one, so its row is count() - 1.
		if (id == current)
			language->setCurrentIndex(language->count() - 1);
	}
	// Sorting comes after the selection is made. The combo box tracks its current item rather than
	// a fixed row number, so the selection moves with the item to its new place.
	language->model()->sort(0);
}

void VUKBasicSettings::LoadUpdateChannels()
{
	QComboBox *channels = generalUi->updateChannelBox;
	channels->clear();
	QString current = QString::fromUtf8(config_get_string(App()->GetAppConfig(), "General", "UpdateBranch"));
	bool currentListed = false;
	for (const UpdateBranch &branch : App()->GetUpdateBranches()) {
		const QString name = QString::fromStdString(branch.name);
		// A hidden branch is left out unless it is the one in use; otherwise a user already on it
		// would not see their own channel.
		if (!branch.visible && name != current)
			continue;
		QString displayName = QString::fromStdString(branch.display_name);
		QString description = QString::fromStdString(branch.description);
		TranslateBranchInfo(name, displayName, description);
		QString text = displayName + " - " + description;
		// The disabled mark goes in front and the default mark at the end. The two exclude each
		// other, so a disabled "stable" gets only the first.
		if (!branch.enabled)
			text.prepend(LocaleString("Basic.Settings.General.UpdateChannelDisabled") + " ");
		else if (name == "stable")
			text += " " + LocaleString("Basic.Settings.General.UpdateChannelDefault");
		channels->addItem(text, name);
		if (!branch.enabled) {
			// Relies on the combo box still having its default model, which is a
			// QStandardItemModel; giving the box another model would make this cast invalid.
			// Clearing the flags stops the user from picking the row, but setCurrentIndex can
			// still show it when it is the saved branch.
			auto *model = static_cast<QStandardItemModel *>(channels->model());
			model->item(channels->count() - 1)->setFlags(Qt::NoItemFlags);
		}
		currentListed = currentListed || name == current;
	}
	// A missing setting, or a branch that is no longer offered, falls back to "stable". This
	// changes only what is shown: the stored value stays until the user picks a channel and saves.
	if (current.isEmpty() || !currentListed)
		current = "stable";
	SelectItemByData(channels, current);
}

// Can run more than once: the lists are cleared before filling, and the warning slot is connected
// uniquely.
void VUKBasicSettings::LoadGeneralSettings()
{
	Ui::VUKBasicSettingsGeneral &g = *generalUi;
	config_t *user = App()->GetUserConfig();
	// Keeps MarkChanged from treating the setters below as edits. It must be reset at the end, so
	// an early return in between would leave the page deaf to real edits.
	loading = true;
	LoadLanguageList();
	g.enableAutoUpdates->setChecked(config_get_bool(App()->GetAppConfig(), "General", "EnableAutoUpdates"));
	LoadUpdateChannels();
	g.openStatsOnStartup->setChecked(config_get_bool(main->Config(), "General", "OpenStatsOnStartup"));
	// The box can be null on a platform without this feature. The unique connection keeps a second
	// load from hooking the warning twice, which would run its slot twice per click.
	if (g.hideVUKFromCapture) {
		g.hideVUKFromCapture->setChecked(config_get_bool(user, "BasicWindow", "HideVUKWindowsFromCapture"));
		connect(g.hideVUKFromCapture, &QCheckBox::stateChanged, this, &VUKBasicSettings::HideVUKWindowWarning,
			Qt::UniqueConnection);
	}
	for (const BoolKey &entry : LoadedUserBools) {
		(g.*entry.widget)->setChecked(config_get_bool(user, entry.section, entry.key));
		// The distance is not a check box and so has no row in the table; comparing member
		// pointers slots it in right after the last of the snapping boxes.
		if (entry.widget == &Ui::VUKBasicSettingsGeneral::sourceSnapping)
			g.snapDistance->setValue(config_get_double(user, "BasicWindow", "SnapDistance"));
	}
	g.multiviewLayout->clear();
	for (const auto &[key, code] : MultiviewLayouts)
		g.multiviewLayout->addItem(LocaleString(key), code);
	// Selects by stored code, not by row, because the two differ in the middle of the list: code 4
	// is in row 5 and code 5 in row 4. The cast gives the value the same int type as the item data
	// it is compared with.
	SelectItemByData(g.multiviewLayout, int(config_get_int(user, "BasicWindow", "MultiviewLayout")));
	// Taken after LoadLanguageList has sorted the list, so the index refers to the final order.
	savedLanguageIndex = g.language->currentIndex();
	if (vuk_video_active())
		g.language->setEnabled(false);
	loading = false;
}

// Reads the config, not the check box, so a new value has to be written before this is called.
void VUKBasicSettings::ApplyStudioLayout()
{
	const bool portrait = config_get_bool(App()->GetUserConfig(), "BasicWindow", "StudioPortraitLayout");
	main->ApplyStudioLayout(portrait);
}

// Not all keys here depend on a mark: the three overflow settings are written as a group, and the
// three output warnings on each save.
void VUKBasicSettings::SaveGeneralSettings()
{
	Ui::VUKBasicSettingsGeneral &g = *generalUi;
	config_t *user = App()->GetUserConfig();
	config_t *global = App()->GetAppConfig();
	// Writes a marked box to the user config and reports whether it was marked, so a caller can
	// save and decide on follow-up work in one condition. The result means touched, not different:
	// a box ticked and unticked again still returns true.
	auto saveUserBool = [&](QCheckBox *box, const char *section, const char *key) {
		if (WidgetChanged(box))
			config_set_bool(user, section, key, box->isChecked());
		return WidgetChanged(box);
	};

	if (WidgetChanged(g.language))
		config_set_string(user, "General", "Language",
				  g.language->currentData().toString().toUtf8().constData());
	if (WidgetChanged(g.enableAutoUpdates))
		config_set_bool(global, "General", "EnableAutoUpdates", g.enableAutoUpdates->isChecked());
	if (WidgetChanged(g.updateChannelBox)) {
		config_set_string(global, "General", "UpdateBranch",
				  g.updateChannelBox->currentData().toString().toUtf8().constData());
		// Raised only when the channel itself was touched, not for the automatic update option
		// above.
		forceUpdateCheck = true;
	}
	// The null test must come first, since the lambda would otherwise read a property through a
	// null pointer.
	if (g.hideVUKFromCapture && saveUserBool(g.hideVUKFromCapture, "BasicWindow", "HideVUKWindowsFromCapture")) {
		// Applies the new choice to windows already on screen, so the user does not have to reopen
		// them.
		for (QWindow *window : QGuiApplication::topLevelWindows())
			if (window->isVisible())
				SetWindowDisplayAffinity(window);
		blog(LOG_INFO, "Hide VUK windows from screen capture: %s",
		     g.hideVUKFromCapture->isChecked() ? "true" : "false");
	}
	if (WidgetChanged(g.openStatsOnStartup))
		config_set_bool(main->Config(), "General", "OpenStatsOnStartup", g.openStatsOnStartup->isChecked());

	saveUserBool(g.snappingEnabled, "BasicWindow", "SnappingEnabled");
	saveUserBool(g.screenSnapping, "BasicWindow", "ScreenSnapping");
	saveUserBool(g.centerSnapping, "BasicWindow", "CenterSnapping");
	saveUserBool(g.sourceSnapping, "BasicWindow", "SourceSnapping");
	if (WidgetChanged(g.snapDistance))
		config_set_double(user, "BasicWindow", "SnapDistance", g.snapDistance->value());

	// Touching one of the three writes them all, so the main window's update below finds a
	// complete set that matches the page.
	if (WidgetChanged(g.overflowAlwaysVisible) || WidgetChanged(g.overflowHide) ||
	    WidgetChanged(g.overflowSelectionHide)) {
		config_set_bool(user, "BasicWindow", "OverflowAlwaysVisible", g.overflowAlwaysVisible->isChecked());
		config_set_bool(user, "BasicWindow", "OverflowHidden", g.overflowHide->isChecked());
		config_set_bool(user, "BasicWindow", "OverflowSelectionHidden", g.overflowSelectionHide->isChecked());
		main->UpdatePreviewOverflowSettings();
	}
	if (saveUserBool(g.previewSafeAreas, "BasicWindow", "ShowSafeAreas"))
		main->SetDrawSafeAreas(config_get_bool(user, "BasicWindow", "ShowSafeAreas"));
	if (saveUserBool(g.previewSpacingHelpers, "BasicWindow", "SpacingHelpersEnabled"))
		main->SetDrawSpacingHelpers(config_get_bool(user, "BasicWindow", "SpacingHelpersEnabled"));
	// Runs on each save, whether or not a preview option was touched.
	main->RedrawPreviews();
	saveUserBool(g.doubleClickSwitch, "BasicWindow", "TransitionOnDoubleClick");
	saveUserBool(g.automaticSearch, "General", "AutomaticCollectionSearch");

	// These three skip the mark test. An untouched box still holds the value it was loaded with,
	// so that value is simply written again.
	config_set_bool(user, "BasicWindow", "WarnBeforeStartingStream", g.warnBeforeStreamStart->isChecked());
	config_set_bool(user, "BasicWindow", "WarnBeforeStoppingStream", g.warnBeforeStreamStop->isChecked());
	config_set_bool(user, "BasicWindow", "WarnBeforeStoppingRecord", g.warnBeforeRecordStop->isChecked());

	if (saveUserBool(g.hideProjectorCursor, "BasicWindow", "HideProjectorCursor"))
		main->UpdateProjectorCursors();
	if (saveUserBool(g.projectorAlwaysOnTop, "BasicWindow", "ProjectorAlwaysOnTop"))
		main->SetProjectorsAlwaysOnTop(g.projectorAlwaysOnTop->isChecked());

	saveUserBool(g.recordWhenStreaming, "BasicWindow", "RecordWhenStreaming");
	saveUserBool(g.keepRecordStreamStops, "BasicWindow", "KeepRecordingWhenStreamStops");
	saveUserBool(g.replayWhileStreaming, "BasicWindow", "ReplayBufferWhileStreaming");
	saveUserBool(g.keepReplayStreamStops, "BasicWindow", "KeepReplayBufferStreamStops");

	// The key is written inside the condition, so it already holds the new value when the tray is
	// updated.
	if (saveUserBool(g.systemTrayEnabled, "BasicWindow", "SysTrayEnabled"))
		main->UpdateSystemTray(false);
	saveUserBool(g.systemTrayWhenStarted, "BasicWindow", "SysTrayWhenStarted");
	saveUserBool(g.systemTrayAlways, "BasicWindow", "SysTrayMinimizeToTray");
	saveUserBool(g.saveProjectors, "BasicWindow", "SaveProjectors");
	saveUserBool(g.closeProjectors, "BasicWindow", "CloseExistingProjectors");

	if (saveUserBool(g.studioPortraitLayout, "BasicWindow", "StudioPortraitLayout"))
		ApplyStudioLayout();
	// The label option goes through the same layout call, although that call passes on only the
	// portrait value. If both options were touched, the layout is applied twice.
	if (saveUserBool(g.prevProgLabelToggle, "BasicWindow", "StudioModeLabels"))
		ApplyStudioLayout();

	bool multiviewChanged = saveUserBool(g.multiviewMouseSwitch, "BasicWindow", "MultiviewMouseSwitch");
	// The save call has to stay on the left of ||. With the operands swapped, a touched mouse
	// option would already make the result true, the right side would not run, and a change to the
	// names option would go unsaved. The next line depends on the same order.
	multiviewChanged = saveUserBool(g.multiviewDrawNames, "BasicWindow", "MultiviewDrawNames") || multiviewChanged;
	multiviewChanged = saveUserBool(g.multiviewDrawAreas, "BasicWindow", "MultiviewDrawAreas") || multiviewChanged;
	if (WidgetChanged(g.multiviewLayout)) {
		// Stores the code kept with the item, not the row: choosing row 4, the 18-scene layout,
		// writes 5.
		config_set_int(user, "BasicWindow", "MultiviewLayout", g.multiviewLayout->currentData().toInt());
		multiviewChanged = true;
	}
	// One refresh covers all four multiview options, after the last of them has been written.
	if (multiviewChanged)
		VUKProjector::UpdateMultiviewProjectors();
}
