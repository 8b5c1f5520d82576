// Studio mode's quick transitions: presets of a transition (or a fade to black) and a duration, each
// with a button in the program options column and a hotkey, saved with the scene collection.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "common/menu-button.hpp"
#include "libvuk/util/calldata.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"

#include <QLayout>
#include <QMenu>
#include <QSpinBox>
#include <QWidgetAction>

namespace {

// The id travels in the data pointer itself, so nothing is allocated for the callback and nothing
// can go stale. The call to TriggerQuickTransition is queued, so it runs later from the main
// window's event loop and not inside the hotkey callback; by then the record may have gone, which
// that method checks.
void trigger_quick_transition(void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed)
{
	// Releases are reported here too; without this test one keystroke would trigger the transition
	// twice.
	if (!pressed)
		return;
	// Reverses the cast in RegisterQuickTransitionHotkey: id 7 arrives as the pointer value 7,
	// which is a number and must not be dereferenced.
	const int id = int(reinterpret_cast<intptr_t>(data));
	QMetaObject::invokeMethod(App()->GetMainWindow(), "TriggerQuickTransition", Qt::QueuedConnection,
				  Q_ARG(int, id));
}

} // namespace

// Builds the label used for both buttons and hotkey descriptions. A transition named Fade with 300
// gives "Fade (300ms)"; a fixed transition has no duration of its own to choose, so it shows the
// bare name.
QString QuickTransitionName(const char *transitionName, bool fadeToBlack, bool fixed, int duration)
{
	QString name = fadeToBlack ? LocaleString("FadeToBlack") : QString::fromUtf8(transitionName);
	if (!fixed)
		name += QString(" (%1ms)").arg(duration);
	return name;
}

QString QuickTransitionHotkeyDescription(const QString &displayName)
{
	return LocaleString("QuickTransitions.HotkeyName").arg(displayName);
}

// Copies into the hook the parts of the label that a rename signal does not carry, then connects
// the hook. The hotkey handle is still missing at this point; RegisterQuickTransitionHotkey fills
// it in later. A null transition is accepted and leaves the record unconnected.
QuickTransition::QuickTransition(vuk_source *transition, int duration_, int id_, bool fadeToBlack_)
    : source(transition), duration(duration_), id(id_), fadeToBlack(fadeToBlack_),
      renameHook(std::make_shared<QuickTransitionRenameHook>())
{
	renameHook->duration = duration;
	renameHook->fadeToBlack = fadeToBlack;
	renameHook->fixed = transition && vuk_transition_fixed(transition);
	// The hook's own state travels with every copy of the record, so a moved record stays found.
	if (transition)
		renameHook->renamed.Connect(vuk_source_get_signal_handler(transition), "rename", SourceRenamed,
					    renameHook.get());
}

// Rebuilt from the record's present fields on each call, so code that changes the source, flag or
// duration has to set the button text again afterwards.
QString QuickTransition::GetName() const
{
	return QuickTransitionName(vuk_source_get_name(source), fadeToBlack, source && vuk_transition_fixed(source),
				   duration);
}

// Takes the new name from the signal's parameters and the rest from the hook, so it needs no
// access to the record. For a fade to black the name is ignored and the description comes out the
// same.
void QuickTransition::SourceRenamed(void *data, calldata *params)
{
	const auto *hook = static_cast<QuickTransitionRenameHook *>(data);
	const QString name = QuickTransitionName(calldata_string(params, "new_name"), hook->fadeToBlack, hook->fixed,
						 hook->duration);
	vuk_hotkey_set_description(hook->hotkey, QuickTransitionHotkeyDescription(name).toUtf8().constData());
}

// Adds records only. Hotkeys and buttons come from RegisterQuickTransitionHotkey and
// RefreshQuickTransitions. The last two records share the fade and differ only in the
// fade-to-black flag.
void VUKBasic::CreateDefaultQuickTransitions()
{
	quickTransitions.emplace_back(cutTransition, defaultTransitionDuration, quickTransitionIdCounter++, false);
	quickTransitions.emplace_back(fadeTransition, defaultTransitionDuration, quickTransitionIdCounter++, false);
	quickTransitions.emplace_back(fadeTransition, defaultTransitionDuration, quickTransitionIdCounter++, true);
}

// Appends to the list without emptying it first; ClearQuickTransitions does that. Entries whose
// transition can't be found by name are dropped.
void VUKBasic::LoadQuickTransitions(vuk_data_array *array)
{
	// Counting starts at 1 because 0 means "no id" in the menus and in the button cleanup.
	quickTransitionIdCounter = 1;
	const size_t count = vuk_data_array_count(array);
	for (size_t i = 0; i < count; i++) {
		VUKDataAutoRelease entry = vuk_data_array_item(array, i);
		VUKDataArrayAutoRelease hotkeys = vuk_data_get_array(entry, "hotkeys");
		const int id = int(vuk_data_get_int(entry, "id"));
		vuk_source *transition = FindTransition(vuk_data_get_string(entry, "name"));
		if (id == 0 || !transition)
			continue;
		QuickTransition &quick =
			quickTransitions.emplace_back(transition, int(vuk_data_get_int(entry, "duration")), id,
						      vuk_data_get_bool(entry, "fade_to_black"));
		// Keeps the counter above each id loaded so far, so a new record can't take an id in use.
		// Loading ids 2, 7 and 4 moves it from 1 to 3, then 8, where it stays.
		if (quickTransitionIdCounter <= id)
			quickTransitionIdCounter = id + 1;
		// Registration has to come first: it creates the handle into which the saved key bindings
		// are then loaded.
		RegisterQuickTransitionHotkey(quick);
		vuk_hotkey_load(quick.hotkey, hotkeys);
	}
}

// The returned array is not released here, so the caller takes over that reference.
vuk_data_array *VUKBasic::SaveQuickTransitions() const
{
	vuk_data_array *array = vuk_data_array_create();
	for (const QuickTransition &quick : quickTransitions) {
		// A default whose transition type is missing has nothing to name.
		if (!quick.source)
			continue;
		VUKDataAutoRelease entry = vuk_data_create();
		VUKDataArrayAutoRelease hotkeys = vuk_hotkey_save(quick.hotkey);
		// Made only when the hotkey gives no array, so the entry is written with a "hotkeys" array
		// either way.
		VUKDataArrayAutoRelease none = hotkeys ? nullptr : vuk_data_array_create();
		// The name is the key for finding the transition again on loading, through FindTransition.
		vuk_data_set_string(entry, "name", vuk_source_get_name(quick.source));
		vuk_data_set_int(entry, "duration", quick.duration);
		vuk_data_set_array(entry, "hotkeys", hotkeys ? hotkeys.Get() : none.Get());
		vuk_data_set_int(entry, "id", quick.id);
		vuk_data_set_bool(entry, "fade_to_black", quick.fadeToBlack);
		vuk_data_array_push_back(array, entry);
	}
	return array;
}

// The hotkeys go first, while the records still hold their handles. The buttons are then cleared
// directly, whatever the mode, whereas RemoveQuickTransitionButtons acts only in studio mode.
void VUKBasic::ClearQuickTransitions()
{
	for (const QuickTransition &quick : quickTransitions)
		vuk_hotkey_unregister(quick.hotkey);
	quickTransitions.clear();
	ClearQuickTransitionButtons();
}

// The registered name is built from the id, for example "VUKBasic.QuickTransition.4", so a rename
// or a new duration changes the description but not the hotkey's identity.
void VUKBasic::RegisterQuickTransitionHotkey(QuickTransition &quick)
{
	const std::string name = "VUKBasic.QuickTransition." + std::to_string(quick.id);
	const QString description = QuickTransitionHotkeyDescription(quick.GetName());
	quick.hotkey =
		vuk_hotkey_register_frontend(name.c_str(), description.toUtf8().constData(), trigger_quick_transition,
					     reinterpret_cast<void *>(intptr_t(quick.id)));
	// SourceRenamed reads the handle from the hook, so the hook needs its own copy.
	quick.renameHook->hotkey = quick.hotkey;
}

// Returns a pointer into the list, or null for an unknown id. Use it briefly: adding or removing
// records can invalidate it, which is why handlers capture the id instead.
QuickTransition *VUKBasic::FindQuickTransition(int id)
{
	for (QuickTransition &quick : quickTransitions)
		if (quick.id == id)
			return &quick;
	return nullptr;
}

void VUKBasic::TriggerQuickTransition(int id)
{
	QuickTransition *quick = FindQuickTransition(id);
	vuk_scene *current = currentScene.load();
	if (!quick || !previewProgramMode)
		return;
	// Puts the record's transition on the output only if it isn't the selected one already. The
	// flag tells TransitionFullyStopped to put the selected transition back.
	if (quick->source != GetCurrentTransition().Get()) {
		OverrideTransition(quick->source);
		overridingTransition = true;
	}
	TransitionToScene(VUKSource(current ? vuk_scene_get_source(current) : nullptr), false, true, quick->duration,
			  quick->fadeToBlack, false);
}

// Adds a button for each record without looking for existing ones, so old buttons must be removed
// first, as RebuildQuickTransitionButtons does.
void VUKBasic::RefreshQuickTransitions()
{
	if (!previewProgramMode)
		return;
	for (const QuickTransition &quick : quickTransitions)
		AddQuickTransitionButton(quick.id);
}

void VUKBasic::RemoveQuickTransitionButtons()
{
	if (previewProgramMode)
		ClearQuickTransitionButtons();
}

void VUKBasic::ClearQuickTransitionButtons()
{
	QLayout *layout = programOptions ? programOptions->layout() : nullptr;
	// Deleting a widget also takes it out of its layout, so the next item slides into index i; the
	// index therefore advances only past items that are kept.
	for (int i = 0; layout && i < layout->count();) {
		QWidget *widget = layout->itemAt(i)->widget();
		if (widget && widget->property("id").toInt() != 0)
			delete widget;
		else
			i++;
	}
}

void VUKBasic::RebuildQuickTransitionButtons()
{
	RemoveQuickTransitionButtons();
	RefreshQuickTransitions();
}

// Does nothing if the record or the program options column is missing. The click handler captures
// the id, so it stays valid when records move.
void VUKBasic::AddQuickTransitionButton(int id)
{
	QuickTransition *quick = FindQuickTransition(id);
	auto *layout = programOptions ? qobject_cast<QBoxLayout *>(programOptions->layout()) : nullptr;
	if (!quick || !layout)
		return;
	auto *button = new MenuButton();
	button->setProperty("id", id);
	button->setText(quick->GetName());
	button->setMenu(CreateQuickTransitionMenu(button, quick));
	connect(button, &QPushButton::clicked, this, [this, id] { TriggerQuickTransition(id); });
	quick->button = button;

	// Leaves the first three layout items alone and steps past the buttons that carry an id, so
	// the new one lands after them: with buttons at 3 and 4 it is inserted at 5.
	int position = 3;
	for (; position < layout->count(); position++) {
		QWidget *widget = layout->itemAt(position)->widget();
		if (!widget || !widget->property("id").isValid())
			break;
	}
	// Insertion also gives the button its parent; it was created without one.
	layout->insertWidget(position, button);
}

// Serves two menus. With a record, the entries change that record and a Remove entry is added;
// with null, they create a new one. Handlers keep the id and not the record pointer.
QMenu *VUKBasic::CreateQuickTransitionMenu(QWidget *parent, QuickTransition *quick)
{
	auto *menu = new QMenu(parent);
	const int id = quick ? quick->id : 0;
	if (quick) {
		QAction *remove = menu->addAction(LocaleString("Remove"));
		remove->setProperty("id", id);
		connect(remove, &QAction::triggered, this, [this, id] { RemoveQuickTransition(id); });
		menu->addSeparator();
	}

	auto *duration = new QSpinBox(menu);
	duration->setMinimum(minTransitionDuration);
	duration->setMaximum(maxTransitionDuration);
	duration->setSingleStep(50);
	duration->setSuffix(" ms");
	if (quick) {
		duration->setProperty("id", id);
		// Set before the signal is connected, so filling the box doesn't count as a change of
		// duration.
		duration->setValue(quick->duration);
		connect(duration, &QSpinBox::valueChanged, this,
			[this, duration](int value) { ChangeQuickTransitionDuration(duration, value); });
	} else {
		duration->setValue(defaultTransitionDuration);
	}

	// Each action carries its own parameters as properties and passes itself to the handler. It is
	// returned so the caller can add the property that tells which transition it stands for.
	auto add_entry = [&](const QString &text) {
		QAction *entry = menu->addAction(text);
		if (quick) {
			entry->setProperty("id", id);
			connect(entry, &QAction::triggered, this, [this, entry] { ChangeQuickTransition(entry); });
		} else {
			// Stores the box and not its value, so AddQuickTransition reads the duration as it is
			// when the entry is chosen.
			entry->setProperty("duration", QVariant::fromValue<QObject *>(duration));
			connect(entry, &QAction::triggered, this, [this, entry] { AddQuickTransition(entry); });
		}
		return entry;
	};
	add_entry(LocaleString("FadeToBlack"))->setProperty("fadeToBlack", true);
	for (const auto &[uuid, transition] : transitionsByUuid)
		if (transition)
			add_entry(QString::fromUtf8(vuk_source_get_name(transition)))
				->setProperty("transition_uuid", QString::fromStdString(uuid));

	menu->addSeparator();
	auto *durationEntry = new QWidgetAction(menu);
	durationEntry->setDefaultWidget(duration);
	menu->addAction(durationEntry);
	return menu;
}

namespace {

// The transition a menu entry names: the fade for a fade to black, else the table's by uuid.
vuk_source *entry_transition(QObject *entry, vuk_source *fade,
			     const std::unordered_map<std::string, VUKSource> &transitions)
{
	if (entry->property("fadeToBlack").toBool())
		return fade;
	// Looked up when the entry is chosen, so a transition that has gone since the menu was built
	// gives null, which both callers refuse.
	const auto found = transitions.find(entry->property("transition_uuid").toString().toStdString());
	return found == transitions.end() ? nullptr : found->second.Get();
}

} // namespace

void VUKBasic::AddQuickTransition(QObject *entry)
{
	vuk_source *transition = entry_transition(entry, fadeTransition, transitionsByUuid);
	auto *duration = qobject_cast<QSpinBox *>(entry->property("duration").value<QObject *>());
	if (!transition || !duration)
		return;
	// Taken only after the checks, so a refused entry uses up no id.
	const int id = quickTransitionIdCounter++;
	quickTransitions.emplace_back(transition, duration->value(), id, entry->property("fadeToBlack").toBool());
	AddQuickTransitionButton(id);
	if (QuickTransition *quick = FindQuickTransition(id))
		RegisterQuickTransitionHotkey(*quick);
}

// Replaces the source and flag in place; the id, duration and hotkey registration stay as they
// were.
void VUKBasic::ChangeQuickTransition(QObject *entry)
{
	QuickTransition *quick = FindQuickTransition(entry->property("id").toInt());
	vuk_source *transition = entry_transition(entry, fadeTransition, transitionsByUuid);
	if (!quick || !transition)
		return;
	quick->source = transition;
	quick->fadeToBlack = entry->property("fadeToBlack").toBool();
	// A record has no button until studio mode has built one; its text is then made at that point.
	if (quick->button)
		quick->button->setText(quick->GetName());
}

void VUKBasic::ChangeQuickTransitionDuration(QObject *box, int duration)
{
	QuickTransition *quick = FindQuickTransition(box->property("id").toInt());
	if (!quick)
		return;
	quick->duration = duration;
	if (quick->button)
		quick->button->setText(quick->GetName());
}

void VUKBasic::RemoveQuickTransition(int id)
{
	const auto found = std::find_if(quickTransitions.begin(), quickTransitions.end(),
					[id](const QuickTransition &quick) { return quick.id == id; });
	if (found == quickTransitions.end())
		return;
	// The Remove action belongs to a menu owned by this button, so deleting the button at once
	// would destroy the sender while its signal is still being handled.
	if (found->button)
		found->button->deleteLater();
	// Must precede the erase, as the handle is stored in the record.
	vuk_hotkey_unregister(found->hotkey);
	quickTransitions.erase(found);
}
