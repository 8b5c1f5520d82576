// The Hotkeys page: its rows built from the core's registry and grouped by owner, the linked
// halves of pairs, the text and key filters, the duplicate scan and saving the changed bindings.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "common/text-widgets.hpp"
#include "common/core-refs.hpp"
#include "common/settings-host.hpp"
#include "settings/hotkey-widget.hpp"
#include "ui_VUKBasicSettingsHotkeys.h"

#include "libvuk/vuk.h"

#include <QFormLayout>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A row waiting for its owner's group: the owner's name decides its heading and place.
struct GroupedHotkey {
	// Serves as sort key and heading text in add_grouped_hotkeys; it stays empty when the owner
	// reports no name.
	std::string owner;
	VUKHotkeyLabel *label;
	VUKHotkeyWidget *widget;
};

// What the registry tells of one hotkey's owner: which group it joins, under what name, or that
// the owner is gone.
struct OwnerPlace {
	// The values before Hidden double as indexes into Load::groups, which has Hidden (6) slots. A
	// new group with rows must therefore go before Hidden, and also into the list at the end of
	// LoadHotkeySettings, or its rows are never laid out.
	enum Group { Frontend, Outputs, Scenes, Sources, Encoders, Services, Hidden, Gone } group;
	std::string name;
};

// Building a std::string from a null pointer is undefined, so a missing name becomes an empty one
// here.
std::string text_of(const char *name)
{
	return name ? name : "";
}

// An output, encoder or service owner: its group under its name while it lives.
template <typename Owner, Owner *get(vuk_weak_ref *), const char *name(const Owner *), void release(Owner *)>
OwnerPlace named_owner(vuk_weak_ref *weak, OwnerPlace::Group group)
{
	Owner *owner = get(weak);
	if (!owner)
		return {OwnerPlace::Gone, {}};
	// The name is copied into the place before the release, because the owner may take its string
	// with it.
	OwnerPlace place{group, text_of(name(owner))};
	release(owner);
	return place;
}

// Turns the weak registerer into a group and a name. Strong references are held only while the
// name is read, so showing the page does not keep an owner alive.
OwnerPlace place_of(vuk_hotkey_t *key)
{
	vuk_weak_object *weak = vuk_hotkey_get_registerer(key);
	switch (vuk_hotkey_get_registerer_type(key)) {
	case VUK_HOTKEY_REGISTERER_FRONTEND:
		return {OwnerPlace::Frontend, {}};
	case VUK_HOTKEY_REGISTERER_SOURCE: {
		VUKSourceAutoRelease source = vuk_weak_source_get_source(weak);
		if (!source)
			return {OwnerPlace::Gone, {}};
		const std::string name = text_of(vuk_source_get_name(source));
		// The scene test comes before the empty-name test: a nameless scene still joins Scenes,
		// while another nameless source is Hidden.
		if (vuk_scene_from_source(source))
			return {OwnerPlace::Scenes, name};
		return {name.empty() ? OwnerPlace::Hidden : OwnerPlace::Sources, name};
	}
	case VUK_HOTKEY_REGISTERER_OUTPUT:
		return named_owner<vuk_output, vuk_weak_output_get_output, vuk_output_get_name, vuk_output_release>(
			weak, OwnerPlace::Outputs);
	case VUK_HOTKEY_REGISTERER_ENCODER:
		return named_owner<vuk_encoder, vuk_weak_encoder_get_encoder, vuk_encoder_get_name,
				   vuk_encoder_release>(weak, OwnerPlace::Encoders);
	case VUK_HOTKEY_REGISTERER_SERVICE:
		return named_owner<vuk_service, vuk_weak_service_get_service, vuk_service_get_name,
				   vuk_service_release>(weak, OwnerPlace::Services);
	}
	// Registerer types without a case end here and get no row, just like owners that have died.
	return {OwnerPlace::Gone, {}};
}

void add_spacer_row(QFormLayout *layout)
{
	layout->addItem(new QSpacerItem(0, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
}

// Every owner gets a bold heading; owners of the same name share one, kept in registration order.
void add_grouped_hotkeys(QFormLayout *layout, std::vector<GroupedHotkey> &group)
{
	if (group.empty())
		return;
	add_spacer_row(layout);
	// Headings appear only where the owner changes, so equal names must be adjacent: Cam, Mic, Cam
	// becomes Cam, Cam, Mic with two headings. The comparison goes by bytes, which puts "Zoom"
	// before "audio".
	std::stable_sort(group.begin(), group.end(),
			 [](const GroupedHotkey &a, const GroupedHotkey &b) { return a.owner < b.owner; });
	// Starts empty, so rows whose owner name is empty sort first and come without a heading.
	std::string previous;
	for (const GroupedHotkey &entry : group) {
		if (entry.owner != previous) {
			previous = entry.owner;
			add_spacer_row(layout);
			auto *heading = new QLabel(QString::fromStdString(entry.owner));
			heading->setStyleSheet("font-weight: bold;");
			layout->addRow(heading);
		}
		layout->addRow(entry.label, entry.widget);
	}
}

// The partner's name goes into the tooltip of this half; both texts were taken before either changed.
void make_pair(VUKHotkeyLabel *label, const QString &labelText, VUKHotkeyLabel *partner, const QString &partnerText)
{
	// The label's visible text may be truncated, so the full description is preferred.
	QString name = partner->property("fullName").toString();
	if (name.isEmpty())
		name = partnerText;
	const QString tip = LocaleString("Basic.Settings.Hotkeys.Pair").arg(name);
	label->setToolTip(tip);
	if (label->widget) {
		label->widget->toolTip = tip;
		for (const QPointer<VUKHotkeyEdit> &edit : label->widget->edits)
			if (edit)
				edit->setToolTip(tip);
	}
	// The star is added to the visible text only. The text filter reads "fullName" and so never
	// matches it.
	label->setText(labelText + " *");
	// This link also marks the label as already paired and exempts the two halves from the
	// duplicate scan.
	label->pairPartner = partner;
}

// The hotkey rows of the page's layout: a hotkey label in the label column, its widget beside it.
template <typename Visit> void for_each_hotkey_row(QFormLayout *layout, Visit visit)
{
	// Spacers and owner headings have no VUKHotkeyLabel in the label column and drop out at the
	// cast. The field may be null, so visitors must check it.
	for (int row = 0; row < layout->rowCount(); row++) {
		QLayoutItem *labelItem = layout->itemAt(row, QFormLayout::LabelRole);
		QLayoutItem *fieldItem = layout->itemAt(row, QFormLayout::FieldRole);
		auto *label = labelItem ? qobject_cast<VUKHotkeyLabel *>(labelItem->widget()) : nullptr;
		if (!label)
			continue;
		visit(label, fieldItem ? fieldItem->widget() : nullptr);
	}
}

} // namespace

QIcon VUKBasicSettings::GetHotkeyConflictIcon() const
{
	return style()->standardIcon(QStyle::SP_MessageBoxWarning);
}

void VUKBasicSettings::LoadHotkeySettings(vuk_hotkey_id ignoreKey)
{
	Ui::VUKBasicSettingsHotkeys &h = *hotkeysUi;
	// The list is emptied before the old widgets go, so that saving and change checks work on the
	// new rows alone.
	hotkeys.clear();
	// The waiting label on the first load, the previous rows' container afterwards; the row goes
	// with it, so the new container is row 0 again.
	if (h.hotkeyFormLayout->rowCount() > 0) {
		// takeRow hands the layout items to the caller: the items are deleted here, and their
		// widgets separately. deleteLater keeps a widget until control is back in the event loop,
		// in case one of its own signals led here.
		const QFormLayout::TakeRowResult previous = h.hotkeyFormLayout->takeRow(0);
		for (QLayoutItem *item : {previous.labelItem, previous.fieldItem}) {
			if (item && item->widget())
				item->widget()->deleteLater();
			delete item;
		}
	}
	{
		// Clearing the filters must not start a search while the old rows are gone and the new
		// ones not yet built.
		QSignalBlocker blockSearch(h.hotkeyFilterSearch);
		QSignalBlocker blockInput(h.hotkeyFilterInput);
		h.hotkeyFilterSearch->setText("");
		h.hotkeyFilterInput->ResetKey();
	}

	// Bindings are collected once, grouped by hotkey id, since one hotkey may have several
	// combinations. Each row then needs a single lookup.
	std::map<vuk_hotkey_id, std::vector<vuk_key_combination_t>> bindings;
	vuk_enum_hotkey_bindings(
		[](void *data, size_t, vuk_hotkey_binding_t *binding) {
			auto &table = *static_cast<std::map<vuk_hotkey_id, std::vector<vuk_key_combination_t>> *>(data);
			table[vuk_hotkey_binding_get_hotkey_id(binding)].push_back(
				vuk_hotkey_binding_get_key_combination(binding));
			return true;
		},
		&bindings);

	auto *container = new QWidget();
	auto *layout = new QFormLayout(container);
	layout->setVerticalSpacing(0);
	layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
	layout->setLabelAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
	// This makes the container row 0 of the page, where SearchHotkeys looks for it, and gives it a
	// parent.
	h.hotkeyFormLayout->addRow(container);

	// Carries the state through the void pointer of the C callback. It lives on the stack, so
	// nothing that outlasts this method may refer to it.
	struct Load {
		VUKBasicSettings *dialog;
		QWidget *container;
		QFormLayout *layout;
		vuk_hotkey_id ignoreKey;
		std::map<vuk_hotkey_id, std::vector<vuk_key_combination_t>> &bindings;
		// Maps a hotkey's id to its partner's id and its own label. The map sorts by id, so
		// pairIds keeps the registration order beside it.
		std::map<vuk_hotkey_id, std::pair<vuk_hotkey_id, VUKHotkeyLabel *>> pairs;
		std::vector<vuk_hotkey_id> pairIds;
		std::vector<GroupedHotkey> groups[OwnerPlace::Hidden];
	} load{this, container, layout, ignoreKey, bindings, {}, {}, {}};

	vuk_enum_hotkeys(
		[](void *data, vuk_hotkey_id id, vuk_hotkey_t *key) {
			auto &l = *static_cast<Load *>(data);
			if (id == l.ignoreKey)
				return true;
			const OwnerPlace place = place_of(key);
			if (place.group == OwnerPlace::Gone)
				return true;

			auto *label = new VUKHotkeyLabel(l.container);
			const QString description = QString::fromUtf8(vuk_hotkey_get_description(key));
			// Kept in full before the label text is shortened, because the text filter and the
			// pair tooltips need the whole description.
			label->setProperty("fullName", description);
			SetLabelTextTruncated(label, description);

			const auto found = l.bindings.find(id);
			auto *widget = new VUKHotkeyWidget(
				l.container, id, text_of(vuk_hotkey_get_name(key)), l.dialog,
				found == l.bindings.end() ? std::vector<vuk_key_combination_t>() : found->second);
			// Label and widget point at each other: the duplicate scan starts from a label and
			// reaches the edits through its widget.
			widget->label = label;
			label->widget = widget;
			widget->setAccessibleName(description);

			const vuk_hotkey_id partner = vuk_hotkey_get_pair_partner_id(key);
			if (partner != VUK_INVALID_HOTKEY_ID) {
				l.pairs[id] = {partner, label};
				l.pairIds.push_back(id);
			}

			if (place.group == OwnerPlace::Frontend) {
				l.layout->addRow(label, widget);
			} else if (place.group == OwnerPlace::Hidden) {
				// Hidden rows stay children of the container but never enter its layout, so
				// neither the filters nor the duplicate scan reach them. They still join the
				// hotkeys list below and are saved like the others.
				label->hide();
				widget->hide();
			} else {
				l.groups[place.group].push_back({place.name, label, widget});
			}

			// The flag tells SaveHotkeySettings which bindings it must also write to the profile.
			l.dialog->hotkeys.push_back({place.group == OwnerPlace::Frontend, widget});
			// Copied into locals because the lambdas outlive both the callback and the Load it
			// works on.
			VUKBasicSettings *dialog = l.dialog;
			QFormLayout *rows = l.layout;
			connect(widget, &VUKHotkeyWidget::KeyChanged, dialog, [dialog, rows] {
				dialog->HotkeysChanged();
				dialog->ScanDuplicateHotkeys(rows);
			});
			connect(widget, &VUKHotkeyWidget::SearchKey, dialog, [dialog](vuk_key_combination_t combo) {
				Ui::VUKBasicSettingsHotkeys &page = *dialog->hotkeysUi;
				// The text filter is emptied first, so that the key alone decides which rows
				// remain.
				page.hotkeyFilterSearch->setText("");
				page.hotkeyFilterInput->HandleNewKey(combo);
				emit page.hotkeyFilterInput->KeyChanged(combo);
			});
			return true;
		},
		&load);

	// Pairs are linked only now because a partner may be enumerated after its other half. If 4 and
	// 5 name each other, 4 links both and 5 is then skipped. A partner that got no row, or names
	// no partner itself, leaves the label unlinked.
	for (vuk_hotkey_id id : load.pairIds) {
		VUKHotkeyLabel *label = load.pairs[id].second;
		if (label->pairPartner)
			continue;
		const auto partner = load.pairs.find(load.pairs[id].first);
		if (partner == load.pairs.end())
			continue;
		VUKHotkeyLabel *partnerLabel = partner->second.second;
		if (partnerLabel->pairPartner)
			continue;
		const QString labelText = label->text();
		const QString partnerText = partnerLabel->text();
		make_pair(label, labelText, partnerLabel, partnerText);
		make_pair(partnerLabel, partnerText, label, labelText);
	}

	// The order of this list is the order on the page. Frontend rows were added during the
	// enumeration and so stand above these groups.
	for (OwnerPlace::Group group :
	     {OwnerPlace::Outputs, OwnerPlace::Scenes, OwnerPlace::Sources, OwnerPlace::Encoders, OwnerPlace::Services})
		add_grouped_hotkeys(layout, load.groups[group]);

	// Must follow the pairing, or two halves sharing a key would be marked as duplicates.
	ScanDuplicateHotkeys(layout);
	QTimer::singleShot(1, this, [this] { unsetCursor(); });
	hotkeysLoaded = true;
}

void VUKBasicSettings::HotkeysChanged()
{
	if (loading)
		return;
	// Recomputed over the whole list, so undoing the last change clears the flag again. The Apply
	// button is only ever switched on here, since other pages may have changes of their own.
	const bool anyChanged = std::any_of(hotkeys.begin(), hotkeys.end(),
					    [](const HotkeyRow &row) { return row.widget && row.widget->Changed(); });
	hotkeysChanged = anyChanged;
	if (anyChanged)
		EnableApplyButton(true);
}

void VUKBasicSettings::SaveHotkeySettings()
{
	config_t *config = main->Config();
	for (const HotkeyRow &row : hotkeys) {
		if (!row.widget || !row.widget->Changed())
			continue;
		// Must come before vuk_hotkey_save, which gets only the id and so returns the bindings the
		// core holds at that moment.
		row.widget->Apply();
		// Other owners' bindings are handed to the core and not written to the profile by this
		// loop.
		if (!row.frontend)
			continue;
		VUKDataArrayAutoRelease saved = vuk_hotkey_save(row.widget->id);
		VUKDataAutoRelease data = vuk_data_create();
		vuk_data_set_array(data, "bindings", saved);
		config_set_string(config, "Hotkeys", row.widget->name.c_str(), vuk_data_get_json(data));
	}

	// The replay buffer's hotkeys are written as one entry, whether or not a row changed, and
	// after the loop so that new bindings are included. The id is checked for null because strcmp
	// does not accept it.
	vuk_output *replayBuffer = main->ReplayBufferOutput();
	const char *replayType = replayBuffer ? vuk_output_get_id(replayBuffer) : nullptr;
	if (replayType && strcmp(replayType, "replay_buffer") == 0) {
		VUKDataAutoRelease replayHotkeys = vuk_hotkeys_save_output(replayBuffer);
		config_set_string(config, "Hotkeys", "ReplayBuffer", vuk_data_get_json(replayHotkeys));
	}
}

void VUKBasicSettings::SearchHotkeys(const QString &text, vuk_key_combination_t filterCombo)
{
	Ui::VUKBasicSettingsHotkeys &h = *hotkeysUi;
	if (h.hotkeyFormLayout->rowCount() == 0)
		return;
	QLayoutItem *containerItem = h.hotkeyFormLayout->itemAt(0, QFormLayout::SpanningRole);
	QWidget *container = containerItem ? containerItem->widget() : nullptr;
	auto *layout = container ? qobject_cast<QFormLayout *>(container->layout()) : nullptr;
	if (!layout)
		return;
	h.hotkeyScrollArea->ensureVisible(0, 0, 50, 50);
	// Keeps the layout from being recomputed for each row shown or hidden; enabling it again below
	// lets it settle once.
	layout->setEnabled(false);
	const QString needle = text.toLower();
	std::vector<vuk_key_combination_t> combos;
	for_each_hotkey_row(layout, [&](VUKHotkeyLabel *label, QWidget *field) {
		bool visible = needle.isEmpty() || label->property("fullName").toString().toLower().contains(needle);
		auto *widget = qobject_cast<VUKHotkeyWidget *>(field);
		// The key filter can only narrow the text match: with "mute" and Ctrl+M set, a row needs
		// both. A row without combinations is hidden as soon as a key is set.
		if (visible && !EmptyCombination(filterCombo)) {
			combos.clear();
			if (widget)
				widget->GetCombinations(combos);
			visible = std::any_of(combos.begin(), combos.end(), [&](vuk_key_combination_t combo) {
				return SameCombination(combo, filterCombo);
			});
		}
		label->setVisible(visible);
		if (field)
			field->setVisible(visible);
	});
	layout->setEnabled(true);
}

// Marks the edits that share a combination and tells whether there were any. With F1 on rows A, B
// and C, A only opens the slot, B marks A and B, and C marks all three.
bool VUKBasicSettings::ScanDuplicateHotkeys(QFormLayout *layout)
{
	struct Use {
		VUKHotkeyLabel *label;
		VUKHotkeyEdit *edit;
	};
	std::vector<std::pair<vuk_key_combination_t, std::vector<Use>>> uses;
	std::vector<VUKHotkeyLabel *> labels;
	bool anyDuplicate = false;
	for_each_hotkey_row(layout, [&](VUKHotkeyLabel *label, QWidget *) {
		labels.push_back(label);
		if (!label->widget)
			return;
		for (const QPointer<VUKHotkeyEdit> &edit : label->widget->edits) {
			if (!edit)
				continue;
			// Cleared on the edit's own visit, before it is compared. Later edits can only set it
			// again, so one pass is enough.
			edit->hasDuplicate = false;
			if (EmptyCombination(edit->key))
				continue;
			auto slot = std::find_if(uses.begin(), uses.end(), [&](const auto &entry) {
				return SameCombination(entry.first, edit->key);
			});
			if (slot == uses.end())
				slot = uses.insert(uses.end(), {edit->key, {}});
			for (const Use &use : slot->second) {
				// Exempts only the two halves from each other; a third row with the same key still
				// marks both. Two equal edits within one row count as duplicates.
				if (use.label == label->pairPartner)
					continue;
				use.edit->hasDuplicate = true;
				edit->hasDuplicate = true;
				anyDuplicate = true;
			}
			slot->second.push_back({label, edit});
		}
	});
	// The display is updated in a second pass because a late row can still mark an early one.
	for (VUKHotkeyLabel *label : labels)
		if (label->widget)
			for (const QPointer<VUKHotkeyEdit> &edit : label->widget->edits)
				if (edit)
					edit->UpdateDuplicationState();
	return anyDuplicate;
}

void VUKBasicSettings::on_hotkeyFilterSearch_textChanged(const QString &text)
{
	// Each filter slot passes the other filter's current value, so changing one keeps the other in
	// force.
	SearchHotkeys(text, hotkeysUi->hotkeyFilterInput->key);
}

void VUKBasicSettings::on_hotkeyFilterInput_KeyChanged(vuk_key_combination_t combo)
{
	SearchHotkeys(hotkeysUi->hotkeyFilterSearch->text(), combo);
}

void VUKBasicSettings::on_hotkeyFilterReset_clicked()
{
	hotkeysUi->hotkeyFilterSearch->setText("");
	hotkeysUi->hotkeyFilterInput->ResetKey();
}
