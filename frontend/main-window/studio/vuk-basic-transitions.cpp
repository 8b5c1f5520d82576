// The collection's transitions: the default cut and fade, the saved ones, the current one on output
// channel 0, the duration, and the transitions dock's add, rename, remove and properties commands.
#include "main-window/vuk-basic.hpp"

#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "common/name-dialog.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/calldata.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"

#include "ui_VUKBasic.h"

#include <QCursor>
#include <QMenu>
#include <QPushButton>

namespace {

constexpr const char *cut_transition_id = "cut_transition";
constexpr const char *fade_transition_id = "fade_transition";

// Handler for a core signal. It only queues a call to the window, so the slot runs later on the
// window's own thread. The slot is looked up by name at run time, so renaming it without changing
// the string would compile and then fail to connect the two.
void transition_started(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "TransitionStarted", Qt::QueuedConnection);
}

void transition_video_stopped(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "TransitionStopped", Qt::QueuedConnection);
}

void transition_stopped(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "TransitionFullyStopped", Qt::QueuedConnection);
}

// Asks until the name is valid or the prompt is cancelled. The proposed name may be kept; any other
// must be free.
bool prompt_transition_name(QWidget *parent, const VUKBasic &window, std::string &name)
{
	for (;;) {
		// Each round starts again from the proposed name, not from the rejected entry. The
		// caller's string is written only on success, so cancelling leaves it as it was.
		std::string entered = name;
		if (!NameDialog::PromptForName(parent, LocaleString("TransitionNameDlg.Title"),
					       LocaleString("TransitionNameDlg.Text"), entered,
					       QString::fromStdString(name)))
			return false;
		if (entered.empty()) {
			VUKMessageBox::warning(parent, LocaleString("NoNameEntered.Title"),
					       LocaleString("NoNameEntered.Text"));
			continue;
		}
		// The proposal itself skips the lookup. When renaming it is the transition's own name,
		// which FindTransition would report as taken; when adding, AddTransition has already found
		// it to be free.
		if (entered != name && window.FindTransition(entered.c_str())) {
			VUKMessageBox::warning(parent, LocaleString("NameExists.Title"),
					       LocaleString("NameExists.Text"));
			continue;
		}
		name = entered;
		return true;
	}
}

} // namespace

// Subscribes the window to the start of a transition, the end of its video and its full stop. The
// connections are kept in transitionSignals.
void VUKBasic::ConnectTransitionSignals(vuk_source *transition)
{
	signal_handler *handler = vuk_source_get_signal_handler(transition);
	// The handlers cast the void pointer back to QObject, so it has to be a QObject pointer when
	// it is stored. Passing this directly would store a VUKBasic pointer, whose address need not
	// be the same under multiple inheritance.
	QObject *receiver = this;
	transitionSignals.emplace_back(handler, "transition_start", transition_started, receiver);
	transitionSignals.emplace_back(handler, "transition_video_stop", transition_video_stopped, receiver);
	transitionSignals.emplace_back(handler, "transition_stop", transition_stopped, receiver);
}

// Registers a transition in the three tables: transitionsByUuid holds the reference,
// transitionUuids the order of adding, and transitionUuidByName leads from a name to the uuid.
// Changes to one table have to be matched in the others.
void VUKBasic::AddTransitionToTables(vuk_source *transition)
{
	const std::string uuid = vuk_source_get_uuid(transition);
	const std::string name = vuk_source_get_name(transition);
	ConnectTransitionSignals(transition);
	// The uuid joins the ordered list only when the map did not have it yet, so the list holds no
	// uuid twice.
	if (transitionsByUuid.emplace(uuid, VUKSource(transition)).second)
		transitionUuids.push_back(uuid);
	transitionUuidByName.emplace(name, uuid);
	emit TransitionAdded(QString::fromStdString(name), QString::fromStdString(uuid));
}

// Creates one transition for each type that has no settings, and keeps separate references to the
// fade and the cut. SaveTransitions leaves such transitions out because they can be made afresh
// here.
void VUKBasic::InitDefaultTransitions()
{
	std::vector<VUKSource> created;
	const char *id = nullptr;
	for (size_t index = 0; vuk_enum_transition_types(index, &id); index++) {
		if (vuk_is_source_configurable(id))
			continue;
		VUKSourceAutoRelease transition =
			vuk_source_create_private(id, vuk_source_get_display_name(id), nullptr);
		if (!transition)
			continue;
		if (strcmp(id, fade_transition_id) == 0)
			fadeTransition = transition;
		else if (strcmp(id, cut_transition_id) == 0)
			cutTransition = transition;
		// The auto-release reference ends with this round of the loop, so the list takes one of
		// its own.
		created.emplace_back(transition.Get());
	}
	for (const VUKSource &transition : created)
		AddTransitionToTables(transition);
	// The transition added last becomes the current one.
	if (!transitionUuids.empty())
		SelectTransition(transitionUuids.back(), true);
}

// Recreates the saved transitions and adds them to the tables. Entries kept from an earlier load
// are dropped first, or they would be saved along with this array.
void VUKBasic::LoadTransitions(vuk_data_array *array, vuk_missing_files_t *missingFiles)
{
	safeModeTransitions.clear();
	const bool restricted = startupOptions.safeMode || startupOptions.onlyBundledPlugins;
	const size_t count = vuk_data_array_count(array);
	for (size_t i = 0; i < count; i++) {
		VUKDataAutoRelease entry = vuk_data_array_item(array, i);
		VUKDataAutoRelease settings = vuk_data_get_obj(entry, "settings");
		VUKSourceAutoRelease transition = vuk_source_create_private(
			vuk_data_get_string(entry, "id"), vuk_data_get_string(entry, "name"), settings);
		// Creation can return an object that is nevertheless marked invalid, so both cases count
		// as a failure. In an unrestricted run a failed entry is not kept, and the next save no
		// longer contains it.
		if (transition && !vuk_obj_invalid(transition)) {
			AddTransitionToTables(transition);
			AddMissingFiles(missingFiles, transition);
		} else if (restricted) {
			// What a restricted run could not create stays in the file for a full run.
			safeModeTransitions.emplace_back(entry.Get());
		}
	}
	if (!transitionUuids.empty())
		SelectTransition(transitionUuids.back(), true);
}

// Returns a new array that the caller must release. Only name, id and settings are written, not
// the uuid, and the entries follow the order of transitionsByUuid rather than that of
// transitionUuids.
vuk_data_array *VUKBasic::SaveTransitions() const
{
	vuk_data_array *array = vuk_data_array_create();
	for (const auto &[uuid, transition] : transitionsByUuid) {
		if (!transition || !vuk_source_configurable(transition))
			continue;
		VUKDataAutoRelease entry = vuk_data_create();
		VUKDataAutoRelease settings = vuk_source_get_settings(transition);
		vuk_data_set_string(entry, "name", vuk_source_get_name(transition));
		vuk_data_set_string(entry, "id", vuk_obj_get_id(transition));
		vuk_data_set_obj(entry, "settings", settings);
		vuk_data_array_push_back(array, entry);
	}
	// Entries that a restricted run could not create are written back unchanged, so saving does
	// not lose them.
	for (const VUKData &kept : safeModeTransitions)
		vuk_data_array_push_back(array, kept);
	return array;
}

// Looks up the uuid by name and then the transition by uuid. The pointer returned is borrowed from
// the table, so a caller that keeps it needs its own reference. A null or unknown name gives null.
vuk_source *VUKBasic::FindTransition(const char *name) const
{
	if (!name)
		return nullptr;
	const auto uuid = transitionUuidByName.find(name);
	if (uuid == transitionUuidByName.end())
		return nullptr;
	const auto found = transitionsByUuid.find(uuid->second);
	return found == transitionsByUuid.end() ? nullptr : found->second.Get();
}

// Returns a reference of the caller's own, or an empty one when no transition is selected.
// on_transitionRemove_clicked depends on this, since it goes on using the transition while
// removing it from the tables.
VUKSource VUKBasic::GetCurrentTransition() const
{
	const auto found = transitionsByUuid.find(currentTransitionUuid);
	return found == transitionsByUuid.end() ? VUKSource() : found->second;
}

// Makes a registered transition the current one, and with apply also puts it on the output. An
// unknown uuid or the one already current does nothing, so a transition has to be in the tables
// before it can be selected.
void VUKBasic::SelectTransition(const std::string &uuid, bool apply)
{
	const auto found = transitionsByUuid.find(uuid);
	if (uuid == currentTransitionUuid || found == transitionsByUuid.end())
		return;
	// This has to be set before SetTransition runs. SetTransition compares the same field and
	// calls back here with apply false when it differs; with the field already updated, the two do
	// not call each other again.
	currentTransitionUuid = uuid;
	if (apply)
		SetTransition(found->second);
	emit CurrentTransitionChanged(QString::fromStdString(uuid));
}

void VUKBasic::SetCurrentTransition(const QString &uuid)
{
	SelectTransition(uuid.toStdString(), true);
}

// Puts a transition on output channel 0 and adapts the dock to it. It can be called directly as
// well as through SelectTransition, and in the direct case it updates the selection itself.
void VUKBasic::SetTransition(const VUKSource &transition)
{
	VUKSourceAutoRelease old = vuk_get_output_source(0);
	// While the old transition is still running, the channel, the widgets and the frontend event
	// are all left alone.
	if (old && vuk_transition_is_active(old))
		return;
	if (old && transition) {
		// The channel is switched between swap begin and swap end so that the new transition takes
		// over from the old one. With no old transition there is nothing to take over, and the
		// channel is simply set.
		vuk_transition_swap_begin(transition, old);
		const char *uuid = vuk_source_get_uuid(transition);
		if (currentTransitionUuid != uuid)
			SelectTransition(uuid, false);
		vuk_set_output_source(0, transition);
		vuk_transition_swap_end(transition, old);
	} else {
		vuk_set_output_source(0, transition);
	}

	// A transition of fixed length hides the duration controls, and one without settings can be
	// neither removed nor configured. With no transition the duration stays visible and both
	// buttons are disabled.
	const bool fixed = transition && vuk_transition_fixed(transition);
	ui->transitionDurationLabel->setVisible(!fixed);
	ui->transitionDuration->setVisible(!fixed);
	const bool configurable = transition && vuk_source_configurable(transition);
	ui->transitionRemove->setEnabled(configurable);
	ui->transitionProps->setEnabled(configurable);
	OnEvent(VUK_FRONTEND_EVENT_TRANSITION_CHANGED);
}

void VUKBasic::SetTransitionDuration(int duration)
{
	// The comparison uses the clamped value: 20 becomes 50 and 25000 becomes 20000. Asking for 20
	// while the duration is already 50 therefore sends no signal or event.
	duration = std::clamp(duration, minTransitionDuration, maxTransitionDuration);
	if (duration == transitionDuration)
		return;
	transitionDuration = duration;
	emit TransitionDurationChanged(duration);
	OnEvent(VUK_FRONTEND_EVENT_TRANSITION_DURATION_CHANGED);
}

void VUKBasic::AddTransition(const char *id)
{
	const QString displayName = QString::fromUtf8(vuk_source_get_display_name(id));
	// Numbers the display name until it is free. If "Wipe" and "Wipe (2)" are taken, the prompt
	// proposes "Wipe (3)".
	QString candidate = displayName;
	for (int suffix = 2; FindTransition(candidate.toUtf8().constData()); suffix++)
		candidate = displayName + QString(" (%1)").arg(suffix);
	std::string name = candidate.toStdString();
	if (!prompt_transition_name(this, *this, name))
		return;

	VUKSourceAutoRelease transition = vuk_source_create_private(id, name.c_str(), nullptr);
	if (!transition)
		return;
	// The tables come first, because SelectTransition ignores a uuid it cannot find in them.
	AddTransitionToTables(transition);
	SelectTransition(vuk_source_get_uuid(transition), true);
	CreatePropertiesWindow(transition);
	OnEvent(VUK_FRONTEND_EVENT_TRANSITION_LIST_CHANGED);
	RebuildQuickTransitionButtons();
}

void VUKBasic::RenameTransition(const VUKSource &transition)
{
	if (!transition)
		return;
	// The old name is copied because it is still needed as the table key after the source has been
	// renamed. Cancelling the prompt or keeping the name changes nothing.
	const std::string oldName = vuk_source_get_name(transition);
	std::string name = oldName;
	if (!prompt_transition_name(this, *this, name) || name == oldName)
		return;
	vuk_source_set_name(transition, name.c_str());
	const auto entry = transitionUuidByName.find(oldName);
	if (entry == transitionUuidByName.end())
		return;
	// Only the name table needs a new entry. The uuid stays the same, so the order, the selection
	// and the reference in transitionsByUuid remain valid.
	transitionUuidByName.erase(entry);
	const std::string uuid = vuk_source_get_uuid(transition);
	transitionUuidByName.emplace(name, uuid);
	emit TransitionRenamed(QString::fromStdString(uuid), QString::fromStdString(name));
	OnEvent(VUK_FRONTEND_EVENT_TRANSITION_LIST_CHANGED);
	RebuildQuickTransitionButtons();
}

void VUKBasic::on_transitionRemove_clicked()
{
	VUKSource transition = GetCurrentTransition();
	if (!transition || !vuk_source_configurable(transition) || !QueryRemoveSource(transition))
		return;

	// Presets that use this transition go with it. Walking from the back means that an erase moves
	// only entries already visited; with three presets the indexes are 2, 1 and 0.
	for (size_t i = quickTransitions.size(); i-- > 0;) {
		QuickTransition &quick = quickTransitions[i];
		if (quick.source != transition.Get())
			continue;
		// The button exists only while studio mode shows it. Button and hotkey are dealt with
		// before the erase because the record holds both handles.
		if (quick.button)
			quick.button->deleteLater();
		vuk_hotkey_unregister(quick.hotkey);
		quickTransitions.erase(quickTransitions.begin() + std::ptrdiff_t(i));
	}

	const std::string uuid = vuk_source_get_uuid(transition);
	transitionUuidByName.erase(vuk_source_get_name(transition));
	std::erase(transitionUuids, uuid);
	transitionsByUuid.erase(uuid);
	emit TransitionRemoved(QString::fromStdString(uuid));
	// currentTransitionUuid still names the removed transition here, so selecting the last
	// remaining one is a real change and puts it on the output.
	if (!transitionUuids.empty())
		SelectTransition(transitionUuids.back(), true);
	OnEvent(VUK_FRONTEND_EVENT_TRANSITION_LIST_CHANGED);
	RebuildQuickTransitionButtons();
}

void VUKBasic::on_transitionProps_clicked()
{
	VUKSource transition = GetCurrentTransition();
	if (!transition || !vuk_source_configurable(transition))
		return;
	QMenu menu(this);
	connect(menu.addAction(LocaleString("Rename")), &QAction::triggered, this,
		[this, transition] { RenameTransition(transition); });
	connect(menu.addAction(LocaleString("Properties")), &QAction::triggered, this,
		[this, transition] { CreatePropertiesWindow(transition); });
	menu.exec(QCursor::pos());
}

// Locks or unlocks the transition controls in the dock and, in studio mode, in the controls
// column. The properties button also needs a current transition that has settings, so enabling
// alone does not switch it on.
void VUKBasic::EnableTransitionWidgets(bool enable)
{
	ui->transitions->setEnabled(enable);
	VUKSource current = GetCurrentTransition();
	ui->transitionProps->setEnabled(enable && current && vuk_source_configurable(current));
	if (!previewProgramMode || !programOptions)
		return;
	QLayout *layout = programOptions->layout();
	// Only buttons placed directly in the column are reached: for a nested row widget() is null
	// and the cast yields null. transitionButton sits in such a row and is therefore handled
	// separately below.
	for (int i = 0; layout && i < layout->count(); i++)
		if (auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget()))
			button->setEnabled(enable);
	if (transitionButton)
		transitionButton->setEnabled(enable);
}
