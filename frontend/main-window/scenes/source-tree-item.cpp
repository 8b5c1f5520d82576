// A sources list row: its widgets, its core connections, visibility, lock and expansion.
#include "main-window/scenes/source-tree-item.hpp"

#include "libvuk/vuk.h"
#include "common/locale-string.hpp"
#include "dialogs/vuk-source-label.hpp"
#include "libvuk/util/calldata.h"
#include "libvuk/vuk-modules.h"
#include "common/snap-to-default-button.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/vuk-basic.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QTimer>

#include <cstring>

namespace {

// The scene or group that holds the item.
vuk_source *ContainerSource(vuk_sceneitem *item)
{
	return vuk_scene_get_source(vuk_sceneitem_get_scene(item));
}

// The scene behind a scene's or a group's uuid, or null.
vuk_scene *ContainerByUuid(const std::string &uuid)
{
	// The reference is dropped on return, so the result is a borrowed pointer for immediate use.
	VUKSourceAutoRelease source = vuk_get_source_by_uuid(uuid.c_str());
	vuk_scene *scene = vuk_scene_from_source(source);
	return scene ? scene : vuk_group_from_source(source);
}

// Colours the row from the item's private settings: preset 1 uses the stored "color" text, zero or
// less means no background, and a higher preset picks a numbered theme colour, with preset 3
// giving bgColor 2.
void ApplyColourPreset(QWidget *row, vuk_sceneitem *item)
{
	VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(item);
	const long long preset = vuk_data_get_int(settings, "color-preset");
	if (preset == 1) {
		row->setStyleSheet(QString("background: ") + vuk_data_get_string(settings, "color"));
	} else if (preset <= 0) {
		row->setStyleSheet("background: none");
	} else {
		// A style sheet set on the row itself would outrank the theme's rules for bgColor, so it
		// is emptied first.
		row->setStyleSheet("");
		row->setProperty("bgColor", int(preset - 1));
	}
}

// Builds the visibility and lock boxes. The state is set before the caller connects anything, so
// creating a row triggers no click handler.
QCheckBox *MakeItemBox(QWidget *row, const char *classes, const char *nameKey, const char *descriptionKey,
		       const char *sourceName, bool checked)
{
	auto *box = new QCheckBox(row);
	box->setProperty("class", classes);
	box->setChecked(checked);
	box->setAccessibleName(LocaleString(nameKey));
	box->setAccessibleDescription(LocaleString(descriptionKey).arg(QString::fromUtf8(sourceName)));
	box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
	return box;
}

} // namespace

// Made in the list's viewport, its parts in the row: each widget is styled once, where it stays
// (styling is most of a large list's rebuild).
SourceTreeItem::SourceTreeItem(SourceTree *tree_, VUKSceneItem item)
    : QFrame(tree_->viewport()), tree(tree_), sceneitem(std::move(item))
{
	setAttribute(Qt::WA_TranslucentBackground);
	setMouseTracking(true);

	vuk_source *source = vuk_sceneitem_get_source(sceneitem);
	const char *id = vuk_source_get_id(source);
	const char *name = vuk_source_get_name(source);
	// Read once for the icon, the visibility box and the label, which have to agree;
	// VisibilityChanged keeps the three in step later.
	const bool visible = vuk_sceneitem_visible(sceneitem);
	ApplyColourPreset(this, sceneitem);

	VUKBasic *main = tree->Main();
	if (tree->iconsVisible && main) {
		QIcon icon;
		if (std::strcmp(id, "scene") == 0)
			icon = main->GetSceneIcon();
		else if (std::strcmp(id, "group") == 0)
			icon = main->GetGroupIcon();
		else
			icon = main->GetSourceIcon(id);
		// Made only when icons are shown, so other code has to test iconLabel for null.
		iconLabel = new QLabel(this);
		iconLabel->setPixmap(icon.pixmap(QSize(16, 16)));
		iconLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
		iconLabel->setEnabled(visible);
		iconLabel->setStyleSheet("background: none");
		iconLabel->setProperty("class", "source-icon");
	}

	vis = MakeItemBox(this, "checkbox-icon indicator-visibility", "Basic.Main.Sources.Visibility",
			  "Basic.Main.Sources.VisibilityDescription", name, visible);
	lock = MakeItemBox(this, "checkbox-icon indicator-lock", "Basic.Main.Sources.Lock",
			   "Basic.Main.Sources.LockDescription", name, vuk_sceneitem_locked(sceneitem));

	label = new VUKSourceLabel(source, this);
	// The ignored width lets the label take whatever room is left, so a long name does not push
	// the boxes out of the row.
	label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
	label->setAttribute(Qt::WA_TranslucentBackground);
	label->setEnabled(visible);
	// A source whose module is disabled, by the user or otherwise, shows its name in red.
	const vuk_module_load_state state = vuk_source_load_state(vuk_source_get_unversioned_id(source));
	if (state == VUK_MODULE_LOAD_STATE_DISABLED || state == VUK_MODULE_LOAD_STATE_DISABLED_BY_USER)
		label->setStyleSheet("QLabel {color: #CC0000;}");

	boxLayout = new QHBoxLayout();
	boxLayout->setContentsMargins(0, 0, 0, 0);
	boxLayout->setSpacing(0);
	if (iconLabel) {
		boxLayout->addWidget(iconLabel);
		boxLayout->addSpacing(2);
	}
	boxLayout->addWidget(label);
	boxLayout->addWidget(vis);
	boxLayout->addWidget(lock);
	// Adds the part that depends on the kind of row. It needs boxLayout to exist, as it inserts at
	// position 0, in front of the icon and label.
	Update(false);
	setLayout(boxLayout);

	// Connected to clicked rather than toggled: clicked is not emitted by setChecked, so a change
	// reported by the core updates the box without being sent back as a user's action.
	connect(vis, &QAbstractButton::clicked, this, &SourceTreeItem::OnVisibilityClicked);
	connect(lock, &QAbstractButton::clicked, this, &SourceTreeItem::OnLockClicked);
}

SourceTreeItem::~SourceTreeItem()
{
	// No core thread may reach this row once its deletion has begun.
	signalHandlers.clear();
}

QLabel *SourceTreeItem::NameLabel() const
{
	return label;
}

// Works out what kind of row this is and, if the kind changed or force is set, renews the
// connections and swaps the leading widget. Items can move into and out of groups, so the same row
// may change kind during its life.
void SourceTreeItem::Update(bool force)
{
	vuk_scene *current = tree->CurrentScene();
	int newType = NoRow;
	// A group is a GroupRow; any other item is a SceneRow when the current scene holds it
	// directly, and a GroupMemberRow when another container does.
	if (sceneitem)
		newType = vuk_sceneitem_is_group(sceneitem)               ? GroupRow
			  : vuk_sceneitem_get_scene(sceneitem) == current ? SceneRow
									  : GroupMemberRow;
	if (!force && newType == type)
		return;

	if (sceneitem) {
		// The old connections go first: the container may have changed, and a forced update would
		// otherwise connect everything twice.
		signalHandlers.clear();
		// Item signals come from the scene or group that holds the item, while removal of the
		// source and reordering inside a group come from the source's own handler.
		signal_handler *container = vuk_source_get_signal_handler(ContainerSource(sceneitem));
		signalHandlers.emplace_back(container, "remove", ItemRemoved, this);
		signalHandlers.emplace_back(container, "item_remove", ItemRemoved, this);
		signalHandlers.emplace_back(container, "item_visible", ItemVisible, this);
		signalHandlers.emplace_back(container, "item_locked", ItemLocked, this);
		signalHandlers.emplace_back(container, "item_select", ItemSelected, this);
		signalHandlers.emplace_back(container, "item_deselect", ItemDeselected, this);
		vuk_source *source = vuk_sceneitem_get_source(sceneitem);
		signal_handler *own = vuk_source_get_signal_handler(source);
		if (newType == GroupRow)
			signalHandlers.emplace_back(own, "reorder", GroupReordered, this);
		signalHandlers.emplace_back(own, "remove", SourceRemoved, this);
	}

	// A spacer item is not a QObject: once out of the layout it has to be deleted by hand.
	if (spacer) {
		boxLayout->removeItem(spacer);
		delete spacer;
		spacer = nullptr;
	}
	if (type == GroupRow && expand) {
		boxLayout->removeWidget(expand);
		// Deleted later, because this update may run while the box is still handling its own
		// signal.
		expand->deleteLater();
		expand = nullptr;
	}

	// Assigned only here, since the clean-up above tests the old type.
	type = newType;
	// Members are indented by 16 pixels and top level items by 3; a group has its expand box in
	// that place.
	if (type == GroupMemberRow) {
		spacer = new QSpacerItem(16, 1);
		boxLayout->insertItem(0, spacer);
	} else if (type == SceneRow) {
		spacer = new QSpacerItem(3, 1);
		boxLayout->insertItem(0, spacer);
	} else if (type == GroupRow) {
		expand = new QCheckBox(this);
		expand->setProperty("class", "checkbox-icon indicator-expand");
		expand->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
		{
			const QSignalBlocker blocker(expand);
			// Checked means collapsed. The initial state must not reach ExpandClicked, which would
			// change the model's rows.
			expand->setChecked(IsGroupCollapsed(sceneitem));
		}
		boxLayout->insertWidget(0, expand);
		connect(expand, &QAbstractButton::toggled, this, &SourceTreeItem::ExpandClicked);
	}
}

// Serves both "remove" and "item_remove" of the container. Without an item in the parameters the
// container itself is going, so the row only clears itself; with this row's item, the tree drops
// the row as well; another row's item is ignored.
void SourceTreeItem::ItemRemoved(void *data, calldata *params)
{
	auto *row = static_cast<SourceTreeItem *>(data);
	auto *item = static_cast<vuk_sceneitem *>(calldata_ptr(params, "item"));
	auto *scene = static_cast<vuk_scene *>(calldata_ptr(params, "scene"));
	// The default connection type runs the call directly on the row's own thread and queues it
	// from another one, so widgets are touched on the UI thread only. The callbacks below work the
	// same way.
	if (item && item == row->sceneitem.Get()) {
		// A scene in its final destruction refuses the reference: the removal then names no scene.
		QMetaObject::invokeMethod(row->tree, "Remove", Q_ARG(VUKSceneItem, VUKSceneItem(item)),
					  Q_ARG(VUKScene, VUKScene(scene)));
		QMetaObject::invokeMethod(row, "Clear");
	} else if (!item) {
		QMetaObject::invokeMethod(row, "Clear");
	}
}

void SourceTreeItem::ItemVisible(void *data, calldata *params)
{
	auto *row = static_cast<SourceTreeItem *>(data);
	// The container signals for each of its items, so every row hears about its siblings and has
	// to pick out its own item. The same test stands in the lock and selection callbacks.
	if (calldata_ptr(params, "item") == row->sceneitem.Get())
		QMetaObject::invokeMethod(row, "VisibilityChanged", Q_ARG(bool, calldata_bool(params, "visible")));
}

void SourceTreeItem::ItemLocked(void *data, calldata *params)
{
	auto *row = static_cast<SourceTreeItem *>(data);
	if (calldata_ptr(params, "item") == row->sceneitem.Get())
		QMetaObject::invokeMethod(row, "LockedChanged", Q_ARG(bool, calldata_bool(params, "locked")));
}

void SourceTreeItem::ItemSelected(void *data, calldata *params)
{
	auto *row = static_cast<SourceTreeItem *>(data);
	if (calldata_ptr(params, "item") == row->sceneitem.Get())
		QMetaObject::invokeMethod(row, "Select");
}

void SourceTreeItem::ItemDeselected(void *data, calldata *params)
{
	auto *row = static_cast<SourceTreeItem *>(data);
	if (calldata_ptr(params, "item") == row->sceneitem.Get())
		QMetaObject::invokeMethod(row, "Deselect");
}

void SourceTreeItem::GroupReordered(void *data, calldata *)
{
	// The order concerns several rows, so the tree handles it, not this row.
	QMetaObject::invokeMethod(static_cast<SourceTreeItem *>(data)->tree, "ReorderItems");
}

void SourceTreeItem::SourceRemoved(void *data, calldata *)
{
	auto *row = static_cast<SourceTreeItem *>(data);
	// Clear comes first so that the row has let go of its item when the tree refreshes.
	QMetaObject::invokeMethod(row, "Clear");
	QMetaObject::invokeMethod(row->tree, "RefreshItems");
}

void SourceTreeItem::Clear()
{
	// Cut before sceneitem is emptied, because the callbacks compare against it.
	signalHandlers.clear();
	// The row widget itself may outlive its source until a deferred delete: the label's
	// connections go now, on the UI thread, before the source can be destroyed.
	if (label)
		label->DisconnectSource();
	// From now on the row stands for nothing; the click, rename and properties handlers test for
	// this null and return.
	sceneitem = nullptr;
}

void SourceTreeItem::VisibilityChanged(bool visible)
{
	if (iconLabel)
		iconLabel->setEnabled(visible);
	label->setEnabled(visible);
	// Emits toggled at most, not clicked, so no undo action is added for a change that came from
	// the core.
	vis->setChecked(visible);
}

void SourceTreeItem::LockedChanged(bool locked)
{
	// As with visibility, OnLockClicked is not run by this.
	lock->setChecked(locked);
	if (VUKBasic *main = tree->Main()) {
		main->UpdateEditMenu();
		main->RedrawPreviews();
	}
}

void SourceTreeItem::Select()
{
	// Brings the list's selection in line with the core's; the main window's bar, menu and preview
	// follow from that.
	tree->SetItemSelected(sceneitem, true);
	if (VUKBasic *main = tree->Main()) {
		main->UpdateContextBarDeferred(false);
		main->UpdateEditMenu();
		// The preview outlines the selected items.
		main->RedrawPreviews();
	}
}

void SourceTreeItem::Deselect()
{
	// The counterpart of Select, with the same updates, since losing a selection affects the same
	// parts of the window.
	tree->SetItemSelected(sceneitem, false);
	if (VUKBasic *main = tree->Main()) {
		main->UpdateContextBarDeferred(false);
		main->UpdateEditMenu();
		// The preview outlines the selected items.
		main->RedrawPreviews();
	}
}

// Runs for a click on the box and for a double click on a group's row, as both change its checked
// state. Checked means collapsed, so true hides the member rows.
void SourceTreeItem::ExpandClicked(bool checked)
{
	VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(sceneitem);
	// Stored with the item itself, before the rows change, so that the group's state outlasts this
	// row widget.
	vuk_data_set_bool(settings, "collapsed", checked);
	if (checked)
		tree->GetModel()->HideGroupItems(sceneitem);
	else
		tree->GetModel()->ShowGroupItems(sceneitem);
}

void SourceTreeItem::OnVisibilityClicked(bool checked)
{
	VUKBasic *main = tree->Main();
	if (!main || !sceneitem)
		return;
	// For a group's member this is the group, not the current scene, and the item id is looked up
	// within it.
	vuk_source *container = ContainerSource(sceneitem);
	const int64_t id = vuk_sceneitem_get_id(sceneitem);
	const QString name = LocaleString(checked ? "Undo.ShowSceneItem" : "Undo.HideSceneItem")
				     .arg(QString::fromUtf8(vuk_source_get_name(vuk_sceneitem_get_source(sceneitem))),
					  QString::fromUtf8(vuk_source_get_name(container)));
	// Only the id is captured, and the container's uuid arrives as the action's data. The item is
	// looked up anew on each undo or redo, and nothing happens if the container or the item is
	// gone.
	auto setVisibility = [id](const std::string &uuid, bool visible) {
		vuk_scene *scene = ContainerByUuid(uuid);
		if (vuk_sceneitem *item = scene ? vuk_scene_find_sceneitem_by_id(scene, id) : nullptr)
			vuk_sceneitem_set_visible(item, visible);
	};
	const std::string uuid = vuk_source_get_uuid(container);
	// A click that hides the item has checked false: undo then passes true and shows it, redo
	// passes false and hides it again.
	main->undoStack.add_action(
		name, [setVisibility, checked](const std::string &data) { setVisibility(data, !checked); },
		[setVisibility, checked](const std::string &data) { setVisibility(data, checked); }, uuid, uuid, false);

	const QSignalBlocker blocker(this);
	// The action is only registered above, so the change itself is made here. The item's signal
	// then comes back through ItemVisible and updates the icon and label.
	vuk_sceneitem_set_visible(sceneitem, checked);
}

void SourceTreeItem::OnLockClicked(bool checked)
{
	const QSignalBlocker blocker(this);
	// Unlike visibility, locking adds no undo action.
	vuk_sceneitem_set_locked(sceneitem, checked);
}

void SourceTreeItem::mouseDoubleClickEvent(QMouseEvent *event)
{
	QFrame::mouseDoubleClickEvent(event);
	// Only group rows have an expand box. Changing its state emits toggled, which leads to
	// ExpandClicked, and the properties are not opened.
	if (expand) {
		expand->setChecked(!expand->isChecked());
		return;
	}
	vuk_source *source = sceneitem ? vuk_sceneitem_get_source(sceneitem) : nullptr;
	// A cleared row and a source without settings to configure both ignore the double click.
	if (!source || !vuk_source_configurable(source))
		return;
	// Without the pointer jump there is nothing to wait for, so the window opens at once.
	if (!SnapPointerToDefaultButton()) {
		OpenProperties();
		return;
	}
	// The pointer jumps to the new window's default button; the delay lets the double click end first.
	auto *timer = new QTimer(this);
	timer->setSingleShot(true);
	timer->setInterval(200);
	// The timer is a child of the row, so deleting the row within the 200 ms cancels the opening.
	connect(timer, &QTimer::timeout, this, &SourceTreeItem::OpenProperties);
	connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
	timer->start();
}

void SourceTreeItem::OpenProperties()
{
	VUKBasic *main = tree->Main();
	// Tested again, because the item may have been removed while the timer ran. The source is
	// passed wrapped as a VUKSource, the type named in the invoked method's signature.
	if (main && sceneitem)
		QMetaObject::invokeMethod(main, "OpenProperties",
					  Q_ARG(VUKSource, VUKSource(vuk_sceneitem_get_source(sceneitem))));
}

void SourceTreeItem::paintEvent(QPaintEvent *event)
{
	// Draws the widget primitive with the row's own style options, so that a background from a
	// style sheet, such as the colour preset, appears beneath the frame.
	QStyleOption option;
	option.initFrom(this);
	QPainter painter(this);
	style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
	QFrame::paintEvent(event);
}
