// The transform window's fields, their writes to the item and their refresh from it, the scene
// signals that keep it on the selected item, and its undo step at closing.
#include "dialogs/vuk-basic-transform.hpp"

#include "app/shortcut-filter.hpp"
#include "dialogs/alignment-selector.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-event-filter.hpp"
#include "libvuk/vuk.h"
#include "main-window/scene-transform-states.hpp"
#include "main-window/scenes/scene-tree.hpp"
#include "main-window/undo-stack.hpp"
#include "common/scene-host.hpp"

#include "ui_VUKBasicTransform.h"

#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace {

// An alignment is a bit mask with at most one horizontal and one vertical bit in the table below.
// An axis without a bit is centred, so 5 is the top left, 4 the middle of the top edge and 0 the
// centre.
constexpr uint32_t transform_align_left = 1;
constexpr uint32_t transform_align_right = 2;
constexpr uint32_t transform_align_top = 4;
constexpr uint32_t transform_align_bottom = 8;

// The selector's cells, row by row from the top left.
constexpr uint32_t cell_alignments[9] = {
	transform_align_top | transform_align_left,
	transform_align_top,
	transform_align_top | transform_align_right,
	transform_align_left,
	0,
	transform_align_right,
	transform_align_bottom | transform_align_left,
	transform_align_bottom,
	transform_align_bottom | transform_align_right,
};

// Only an exact match counts. A mask outside the table, such as 3 (left and right together), is
// shown as cell 0, the top left.
int alignment_to_cell(uint32_t alignment)
{
	for (int cell = 0; cell < 9; cell++)
		if (cell_alignments[cell] == alignment)
			return cell;
	return 0;
}

// The inverse of alignment_to_cell for the nine table masks: mask 2 is cell 5, and cell 5 gives 2
// again. An index outside 0 to 8, such as -1 for no choice, becomes 0, which is centred.
uint32_t cell_to_alignment(int cell)
{
	return cell >= 0 && cell < 9 ? cell_alignments[cell] : 0;
}

// Where the position sits on the item's box: left and top win over right and bottom.
float anchor_x(uint32_t alignment)
{
	// The result is a fraction of the box width, measured from its left edge, so it can be
	// multiplied by the width directly.
	if (alignment & transform_align_left)
		return 0.0f;
	return (alignment & transform_align_right) ? 1.0f : 0.5f;
}

float anchor_y(uint32_t alignment)
{
	if (alignment & transform_align_top)
		return 0.0f;
	return (alignment & transform_align_bottom) ? 1.0f : 0.5f;
}

// What the fields are computed from: the item's transform and crop and its source's size.
struct ItemGeometry {
	vuk_item_transform_info info = {};
	vuk_item_crop crop = {};
	uint32_t width = 0;
	uint32_t height = 0;

	// The size goes to float before the subtraction, because the unsigned width would wrap when
	// the crop is larger. A width of 1920 with 100 and 20 cropped gives 1800.
	float CroppedWidth() const { return float(width) - float(crop.left + crop.right); }
	float CroppedHeight() const { return float(height) - float(crop.top + crop.bottom); }
};

ItemGeometry read_item_geometry(vuk_sceneitem *item)
{
	// Read afresh from the item for each calculation, so callers work with its present state and
	// not with the rounded values in the fields.
	ItemGeometry geometry;
	vuk_sceneitem_get_info2(item, &geometry.info);
	vuk_sceneitem_get_crop(item, &geometry.crop);
	vuk_source *source = vuk_sceneitem_get_source(item);
	geometry.width = vuk_source_get_width(source);
	geometry.height = vuk_source_get_height(source);
	return geometry;
}

vuk_sceneitem *signal_item(calldata *params)
{
	return static_cast<vuk_sceneitem *>(calldata_ptr(params, "item"));
}

vuk_scene *signal_scene(calldata *params)
{
	return static_cast<vuk_scene *>(calldata_ptr(params, "scene"));
}

// Enumeration callback that stores the first selected item in the pointer behind data; returning
// false ends the walk. A selected group is taken itself, before its children are looked at.
bool find_selected(vuk_scene *, vuk_sceneitem *item, void *data)
{
	auto *found = static_cast<vuk_sceneitem **>(data);
	if (vuk_sceneitem_selected(item)) {
		*found = item;
		return false;
	}
	if (vuk_sceneitem_is_group(item))
		vuk_sceneitem_group_enum_items(item, find_selected, data);
	// After a group was searched, this also ends the outer walk if the nested one found something;
	// otherwise a later item would overwrite it.
	return !*found;
}

// Null when nothing in the scene or its groups is selected.
vuk_sceneitem *FirstSelectedItem(vuk_scene *scene)
{
	vuk_sceneitem *found = nullptr;
	vuk_scene_enum_items(scene, find_selected, &found);
	return found;
}

QString transform_title(vuk_sceneitem *item)
{
	return LocaleString("Basic.TransformWindow.Title")
		.arg(QString::fromUtf8(vuk_source_get_name(vuk_sceneitem_get_source(item))));
}

} // namespace

// Builds the fields, connects them, then loads the item and takes the undo baseline. A parent that
// is not a SceneHost leaves mainWindow null: fields still edit the item, but Reset is not
// connected and closing records no undo step.
VUKBasicTransform::VUKBasicTransform(vuk_sceneitem *item, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::VUKBasicTransform>()), mainWindow(dynamic_cast<SceneHost *>(parent))
{
	// setItemQt is invoked by name with a VUKSceneItem argument, which Qt can carry to another
	// thread only as a registered meta type.
	RegisterCoreRefMetaTypes();
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	ui->setupUi(this);

	positionAlignmentSelector = new AlignmentSelector(this);
	positionAlignmentSelector->setAccessibleName(LocaleString("Basic.TransformWindow.Alignment"));
	ui->alignmentLayout->addWidget(positionAlignmentSelector);
	positionAlignmentSelector->gridAlignment = Qt::AlignLeft | Qt::AlignTop;
	boundsAlignmentSelector = new AlignmentSelector(this);
	boundsAlignmentSelector->setAccessibleName(LocaleString("Basic.TransformWindow.BoundsAlignment"));
	// Setting a combo box to the index it already has emits nothing, so the first refresh may not
	// reach onBoundsType. This starting state then remains in force.
	boundsAlignmentSelector->setEnabled(false);
	ui->boundsAlignmentLayout->addWidget(boundsAlignmentSelector);
	boundsAlignmentSelector->gridAlignment = Qt::AlignLeft | Qt::AlignTop;
	// Their rows are only as tall as a spin box, which squeezes a grid to dots: each cell keeps
	// room for a whole radio indicator and the margin drawn around it.
	const int indicator = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth);
	for (AlignmentSelector *selector : {positionAlignmentSelector, boundsAlignmentSelector}) {
		// With an indicator of 16 pixels the side is at least 3 * 20 = 60.
		const int side = std::max(selector->sizeHint().width(), 3 * (indicator + 4));
		selector->setFixedSize(side, side);
	}
	// The selectors are created after setupUi and would otherwise come last in the tab order.
	setTabOrder(ui->rotation, positionAlignmentSelector);
	setTabOrder(ui->boundsType, boundsAlignmentSelector);

	for (QDoubleSpinBox *field :
	     {ui->positionX, ui->positionY, ui->rotation, ui->sizeX, ui->sizeY, ui->boundsWidth, ui->boundsHeight})
		connect(field, &QDoubleSpinBox::valueChanged, this, &VUKBasicTransform::onControlChanged);
	// Not connected to onControlChanged directly, since a new alignment also needs a new position.
	connect(positionAlignmentSelector, &AlignmentSelector::currentIndexChanged, this,
		&VUKBasicTransform::onAlignChanged);
	connect(ui->boundsType, &QComboBox::currentIndexChanged, this, &VUKBasicTransform::onBoundsType);
	connect(boundsAlignmentSelector, &AlignmentSelector::currentIndexChanged, this,
		&VUKBasicTransform::onControlChanged);
	for (QSpinBox *field : {ui->cropLeft, ui->cropRight, ui->cropTop, ui->cropBottom})
		connect(field, &QSpinBox::valueChanged, this, &VUKBasicTransform::onCropChanged);
	connect(ui->cropToBounds, &QCheckBox::stateChanged, this, &VUKBasicTransform::onControlChanged);

	ui->buttonBox->button(QDialogButtonBox::Close)->setDefault(true);
	// Closing discards nothing: the fields have already written their values to the item.
	connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &VUKBasicTransform::reject);
	if (mainWindow)
		connect(ui->buttonBox->button(QDialogButtonBox::Reset), &QPushButton::clicked, parent,
			[host = mainWindow] { host->on_actionResetTransform_triggered(); });

	VUKEventFilter *shortcutFilter = CreateShortcutFilter();
	shortcutFilter->setParent(this);
	installEventFilter(shortcutFilter);

	// SwitchToItem runs directly when called on the window's own thread, so the fields are loaded
	// before the baseline is taken below.
	WatchScene(vuk_sceneitem_get_scene(item));
	SwitchToItem(item);
	setWindowTitle(transform_title(item));
	// The destructor compares the scene with this text to decide whether there is anything to
	// undo.
	stateAtOpen = CurrentSceneStates();

	adjustSize();
	setMinimumSize(size());
	setMaximumSize(size());
}

// Compares the current scene's transform states with those at opening, so that all edits made
// meanwhile become a single undo step. Equal states or no current scene add none.
VUKBasicTransform::~VUKBasicTransform()
{
	const std::string stateAtClose = CurrentSceneStates();
	vuk_scene *scene = mainWindow ? mainWindow->CurrentScene() : nullptr;
	if (scene && stateAtClose != stateAtOpen) {
		// One function serves both directions, as it only applies the text it is given: undo gets
		// stateAtOpen, redo stateAtClose. It captures the main window and not this, because the
		// step outlives the dialog.
		auto restore = [window = mainWindow](const std::string &data) {
			RestoreSceneTransformStates(window, data);
		};
		mainWindow->UndoStack().add_action(
			LocaleString("Undo.Transform")
				.arg(QString::fromUtf8(vuk_source_get_name(vuk_scene_get_source(scene)))),
			restore, restore, stateAtOpen, stateAtClose, false);
	}
	// The callbacks hold a raw pointer to this window, so the connections go before the state they
	// use.
	sceneSignals.clear();
	editedItem = nullptr;
}

std::string VUKBasicTransform::CurrentSceneStates() const
{
	return SaveSceneTransformStates(mainWindow ? mainWindow->CurrentScene() : nullptr);
}

// Replaces the connections to the former scene; a null scene leaves nothing watched. The edited
// item is not touched here.
void VUKBasicTransform::WatchScene(vuk_scene *scene)
{
	sceneSignals.clear();
	if (!scene)
		return;
	signal_handler *handler = vuk_source_get_signal_handler(vuk_scene_get_source(scene));
	sceneSignals.emplace_back(handler, "item_transform", OnItemTransform, this);
	sceneSignals.emplace_back(handler, "item_remove", OnItemRemoved, this);
	sceneSignals.emplace_back(handler, "item_select", OnItemSelected, this);
	sceneSignals.emplace_back(handler, "item_deselect", OnItemDeselected, this);
	sceneSignals.emplace_back(handler, "item_locked", OnItemLocked, this);
}

// Scene signals may arrive on another thread, where widgets must not be touched. The automatic
// connection calls setItemQt at once on the window's thread and queues it from any other.
void VUKBasicTransform::SwitchToItem(vuk_sceneitem *item)
{
	QMetaObject::invokeMethod(this, "setItemQt", Qt::AutoConnection, Q_ARG(VUKSceneItem, VUKSceneItem(item)));
}

// A null item leaves the last values standing in the fields and only disables them.
void VUKBasicTransform::setItemQt(VUKSceneItem newItem)
{
	editedItem = newItem;
	if (editedItem)
		refreshControls();
	setEnabled(editedItem && !vuk_sceneitem_locked(editedItem));
}

// Hides QWidget::setEnabled, and the call by name in OnItemLocked also finds this one, so a locked
// item does not disable the whole window.
void VUKBasicTransform::setEnabled(bool enable)
{
	ui->transformSettings->setEnabled(enable);
	ui->boundsSettings->setEnabled(enable);
	ui->cropSettings->setEnabled(enable);
	ui->buttonBox->button(QDialogButtonBox::Reset)->setEnabled(enable);
}

void VUKBasicTransform::refreshControls()
{
	if (!editedItem)
		return;
	const ItemGeometry geometry = read_item_geometry(editedItem);
	const vuk_item_transform_info &info = geometry.info;
	const vuk_item_crop &crop = geometry.crop;

	// Each setter below emits a change signal. Without this flag the first one would make
	// onControlChanged write the item from fields that still hold old values.
	refreshingControls = true;
	ui->positionX->setValue(info.pos.x);
	ui->positionY->setValue(info.pos.y);
	ui->rotation->setValue(info.rot);
	// Sizes are shown in pixels of the uncropped source: a scale of 0.5 on a width of 1920 shows
	// 960.
	ui->sizeX->setValue(double(info.scale.x) * geometry.width);
	ui->sizeY->setValue(double(info.scale.y) * geometry.height);
	positionAlignmentSelector->setCurrentIndex(alignment_to_cell(info.alignment));
	// A size cannot be turned back into a scale when the source measures 0, so the size fields are
	// closed to input.
	const bool sized = geometry.width && geometry.height;
	ui->sizeX->setEnabled(sized);
	ui->sizeY->setEnabled(sized);
	// The index is the bounds type's own value, so the combo box entries must keep the order of
	// the enum. A changed index also runs onBoundsType, which updates the enabled fields even
	// during a refresh.
	ui->boundsType->setCurrentIndex(int(info.bounds_type));
	boundsAlignmentSelector->setCurrentIndex(alignment_to_cell(info.bounds_alignment));
	ui->boundsWidth->setValue(info.bounds.x);
	ui->boundsHeight->setValue(info.bounds.y);
	ui->cropToBounds->setChecked(info.crop_to_bounds);
	ui->cropLeft->setValue(crop.left);
	ui->cropRight->setValue(crop.right);
	ui->cropTop->setValue(crop.top);
	ui->cropBottom->setValue(crop.bottom);
	refreshingControls = false;

	setWindowTitle(transform_title(editedItem));
}

// Writes all transform fields in one call, whichever of them changed. It starts from the item's
// own info, so members without a field keep their values.
void VUKBasicTransform::onControlChanged()
{
	if (refreshingControls || !editedItem)
		return;
	const ItemGeometry geometry = read_item_geometry(editedItem);
	vuk_item_transform_info info = geometry.info;
	// Without a size the scale read from the item goes back unchanged.
	if (geometry.width && geometry.height) {
		// The reverse of refreshControls: 960 entered for a 1920 wide source gives 0.5.
		info.scale.x = float(ui->sizeX->value() / geometry.width);
		info.scale.y = float(ui->sizeY->value() / geometry.height);
	}
	info.pos.x = float(ui->positionX->value());
	info.pos.y = float(ui->positionY->value());
	info.rot = float(ui->rotation->value());
	info.alignment = cell_to_alignment(positionAlignmentSelector->currentIndex());
	info.bounds_type = uint32_t(ui->boundsType->currentIndex());
	info.bounds_alignment = cell_to_alignment(boundsAlignmentSelector->currentIndex());
	info.bounds.x = float(ui->boundsWidth->value());
	info.bounds.y = float(ui->boundsHeight->value());
	info.crop_to_bounds = ui->cropToBounds->isChecked();

	// While this is set, OnItemTransform ignores the signal caused by the write; otherwise a
	// refresh would replace the value the user is still typing.
	writingToItem = true;
	vuk_sceneitem_set_info2(editedItem, &info);
	writingToItem = false;
}

void VUKBasicTransform::onCropChanged()
{
	if (refreshingControls || !editedItem)
		return;
	vuk_item_crop crop = {};
	crop.left = ui->cropLeft->value();
	crop.top = ui->cropTop->value();
	crop.right = ui->cropRight->value();
	crop.bottom = ui->cropBottom->value();
	writingToItem = true;
	vuk_sceneitem_set_crop(editedItem, &crop);
	writingToItem = false;
}

// Moves the position to the newly chosen point of the item's box. During a refresh the item
// already has the alignment being shown, so the shift is normally 0.
void VUKBasicTransform::onAlignChanged(int index)
{
	if (!editedItem)
		return;
	const uint32_t alignment = cell_to_alignment(index);
	const ItemGeometry geometry = read_item_geometry(editedItem);
	const vuk_item_transform_info &info = geometry.info;
	const bool bounded = info.bounds_type != VUK_BOUNDS_NONE;
	// Bounds lose their fraction here: 100.7 counts as 100.
	const float boxWidth = bounded ? float(int(info.bounds.x)) : geometry.CroppedWidth();
	const float boxHeight = bounded ? float(int(info.bounds.y)) : geometry.CroppedHeight();
	// Without bounds, going from left to right on a 400 wide item at scale 0.5 gives (0 - 1) * 400
	// * 0.5 = -200, so the position grows by 200.
	const float shiftX = (anchor_x(info.alignment) - anchor_x(alignment)) * boxWidth * info.scale.x;
	const float shiftY = (anchor_y(info.alignment) - anchor_y(alignment)) * boxHeight * info.scale.y;

	// Holds back a write for each of the two fields; onControlChanged then writes position and
	// alignment together. The old value is restored rather than cleared because refreshControls
	// can be the caller, and its remaining setters still need the flag.
	const bool wasRefreshing = refreshingControls;
	refreshingControls = true;
	ui->positionX->setValue(info.pos.x - shiftX);
	ui->positionY->setValue(info.pos.y - shiftY);
	refreshingControls = wasRefreshing;
	onControlChanged();
}

void VUKBasicTransform::onBoundsType(int index)
{
	if (index == -1)
		return;
	// Stretching fills the whole box, which leaves nothing to align.
	boundsAlignmentSelector->setEnabled(index != VUK_BOUNDS_NONE && index != VUK_BOUNDS_STRETCH);
	ui->boundsWidth->setEnabled(index != VUK_BOUNDS_NONE);
	ui->boundsHeight->setEnabled(index != VUK_BOUNDS_NONE);
	ui->cropToBounds->setEnabled(index == VUK_BOUNDS_SCALE_OUTER || index == VUK_BOUNDS_SCALE_TO_WIDTH ||
				     index == VUK_BOUNDS_SCALE_TO_HEIGHT);

	if (!refreshingControls && editedItem) {
		// Must be read before any field is set: outside a refresh each setValue writes the item at
		// once, already with the new bounds type, while the formulas need the old state.
		const ItemGeometry geometry = read_item_geometry(editedItem);
		const vuk_item_transform_info &info = geometry.info;
		const float width = float(geometry.width);
		const float height = float(geometry.height);
		const float croppedWidth = geometry.CroppedWidth();
		const float croppedHeight = geometry.CroppedHeight();
		if (info.bounds_type == VUK_BOUNDS_NONE && index != VUK_BOUNDS_NONE) {
			// Turning bounds on resets the scale to 1 and gives the box the size the item had. For
			// a width of 1920, 120 cropped and scale 0.5, the size becomes 1920 and the bounds
			// 1800 * 0.5 = 900.
			ui->sizeX->setValue(width);
			ui->sizeY->setValue(height);
			ui->boundsWidth->setValue(croppedWidth * info.scale.x);
			ui->boundsHeight->setValue(croppedHeight * info.scale.y);
		} else if (info.bounds_type != VUK_BOUNDS_NONE && index == VUK_BOUNDS_NONE) {
			// Turning bounds off takes size and position from the matrix the item was drawn with.
			// For an unrotated, uncropped 1920 wide item with x.x 0.5, t.x 100 and centred
			// alignment, the size is 960 and the position 100 + 960 * 0.5 = 580.
			matrix4 drawn = {};
			vuk_sceneitem_get_draw_transform(editedItem, &drawn);
			ui->sizeX->setValue(width * drawn.x.x);
			ui->sizeY->setValue(height * drawn.y.y);
			ui->positionX->setValue(drawn.t.x + croppedWidth * drawn.x.x * anchor_x(info.alignment));
			ui->positionY->setValue(drawn.t.y + croppedHeight * drawn.y.y * anchor_y(info.alignment));
		}
	}
	// Needed even after the setters above, since a field set to its present value emits nothing
	// and the new type would go unwritten. During a refresh it returns at once.
	onControlChanged();
}

// Only the watched scene changes; the edited item stays until a signal from the new scene replaces
// it.
void VUKBasicTransform::onSceneChanged(QListWidgetItem *current, QListWidgetItem *)
{
	if (!current)
		return;
	VUKSceneAutoRelease scene(GetSceneFromListItem(current));
	WatchScene(scene);
}

// Refreshes for changes made elsewhere to the edited item, and skips other items and the window's
// own writes.
void VUKBasicTransform::OnItemTransform(void *data, calldata *params)
{
	auto *window = static_cast<VUKBasicTransform *>(data);
	if (signal_item(params) == window->editedItem.Get() && !window->writingToItem)
		QMetaObject::invokeMethod(window, "refreshControls", Qt::AutoConnection);
}

// Falls back to another selected item, or to none, which disables the fields.
void VUKBasicTransform::OnItemRemoved(void *data, calldata *params)
{
	auto *window = static_cast<VUKBasicTransform *>(data);
	if (signal_item(params) == window->editedItem.Get())
		window->SwitchToItem(FirstSelectedItem(signal_scene(params)));
}

void VUKBasicTransform::OnItemSelected(void *data, calldata *params)
{
	auto *window = static_cast<VUKBasicTransform *>(data);
	vuk_sceneitem *item = signal_item(params);
	if (item != window->editedItem.Get())
		window->SwitchToItem(item);
}

void VUKBasicTransform::OnItemDeselected(void *data, calldata *params)
{
	auto *window = static_cast<VUKBasicTransform *>(data);
	if (signal_item(params) != window->editedItem.Get())
		return;
	// Set before the switch on purpose: if another item is still selected, its refresh replaces
	// this title, and if none is, the title stays.
	QMetaObject::invokeMethod(window, "setWindowTitle", Qt::AutoConnection,
				  Q_ARG(QString, LocaleString("Basic.TransformWindow.NoSelectedSource")));
	window->SwitchToItem(FirstSelectedItem(signal_scene(params)));
}

// The lock state is taken from the parameters here, not in the queued call, because they belong to
// the signal being handled.
void VUKBasicTransform::OnItemLocked(void *data, calldata *params)
{
	auto *window = static_cast<VUKBasicTransform *>(data);
	if (signal_item(params) == window->editedItem.Get())
		QMetaObject::invokeMethod(window, "setEnabled", Qt::AutoConnection,
					  Q_ARG(bool, !calldata_bool(params, "locked")));
}
