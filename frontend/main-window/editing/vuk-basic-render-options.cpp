// The current item's render options chosen from the context menu: the deinterlacing of its source
// and the item's scale filter and blending, each with an undo step that finds its object by uuid.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "libvuk/vuk.h"

#include <functional>

namespace {

// The slots read the chosen value from the sending action's property and pass it with a setter to
// one of two helpers. A helper applies the value first and then adds an undo step whose two sides
// are that setter bound to the previous and to the new value. Undo keeps uuids and item ids
// instead of pointers, so an object deleted in the meantime is simply not found.
int sender_value(QObject *sender, const char *property)
{
	return sender ? sender->property(property).toInt() : 0;
}

QString source_name(vuk_source *source)
{
	return QString::fromUtf8(vuk_source_get_name(source));
}

using SourceOption = std::function<void(vuk_source *, int)>;

// Sets the option on the current item's source and records it when the source has a uuid.
void set_source_option(VUKBasic &main, vuk_sceneitem *item, const char *undoKey, int value,
		       int (*current)(const vuk_source *), const SourceOption &apply)
{
	vuk_source *source = vuk_sceneitem_get_source(item);
	if (!source)
		return;
	// Has to be read before the new value is applied, or undo would have nothing to return to.
	const int previous = current(source);
	apply(source, value);
	// Without a uuid the option stays set, but no undo step is added.
	const char *uuid = vuk_source_get_uuid(source);
	if (!uuid || !*uuid)
		return;
	// The outer lambda binds a value, the inner one is what the undo stack stores. A change from 1
	// to 3 gives an undo that applies 1 and a redo that applies 3, both fed the same uuid. The
	// setter is captured by copy because the parameter is gone by then.
	auto restore_to = [apply](int restored) {
		return [apply, restored](const std::string &sourceUuid) {
			VUKSourceAutoRelease found = vuk_get_source_by_uuid(sourceUuid.c_str());
			if (found)
				apply(found, restored);
		};
	};
	main.undoStack.add_action(LocaleString(undoKey).arg(source_name(source)), restore_to(previous),
				  restore_to(value), uuid, uuid, false);
}

using ItemOption = std::function<void(vuk_sceneitem *, int)>;

// An item's holder may be a scene or a group, so the source is tried as both.
vuk_scene *scene_or_group(vuk_source *source)
{
	vuk_scene *scene = vuk_scene_from_source(source);
	return scene ? scene : vuk_group_from_source(source);
}

// Sets the option on the item; the undo step finds the item again by its id in the scene or group
// that holds it.
void set_item_option(VUKBasic &main, vuk_sceneitem *item, const char *undoKey, int value, int previous,
		     const ItemOption &apply)
{
	if (!item)
		return;
	apply(item, value);
	// The id is looked up inside its holder, so the undo step needs both: the id in the closure
	// and the holder's uuid as its text.
	const int64_t id = vuk_sceneitem_get_id(item);
	vuk_source *holder = vuk_scene_get_source(vuk_sceneitem_get_scene(item));
	const char *uuid = vuk_source_get_uuid(holder);
	if (!uuid || !*uuid)
		return;
	auto restore_to = [apply, id](int restored) {
		return [apply, id, restored](const std::string &holderUuid) {
			VUKSourceAutoRelease found = vuk_get_source_by_uuid(holderUuid.c_str());
			vuk_sceneitem *target = vuk_scene_find_sceneitem_by_id(scene_or_group(found), id);
			if (target)
				apply(target, restored);
		};
	};
	const QString name =
		LocaleString(undoKey).arg(source_name(vuk_sceneitem_get_source(item)), source_name(holder));
	main.undoStack.add_action(name, restore_to(previous), restore_to(value), uuid, uuid, false);
}

} // namespace

void VUKBasic::SetDeinterlacingMode()
{
	// The lambdas convert between int and the enum so that one helper serves both options. The
	// getter must capture nothing, as it is passed as a plain function pointer.
	set_source_option(
		*this, GetCurrentSceneItem(), "Undo.DeinterlacingMode", sender_value(sender(), "mode"),
		[](const vuk_source *source) { return int(vuk_source_get_deinterlace_mode(source)); },
		[](vuk_source *source, int mode) {
			vuk_source_set_deinterlace_mode(source, vuk_deinterlace_mode(mode));
		});
}

void VUKBasic::SetDeinterlacingOrder()
{
	set_source_option(
		*this, GetCurrentSceneItem(), "Undo.DeinterlacingOrder", sender_value(sender(), "order"),
		[](const vuk_source *source) { return int(vuk_source_get_deinterlace_field_order(source)); },
		[](vuk_source *source, int order) {
			vuk_source_set_deinterlace_field_order(source, vuk_deinterlace_field_order(order));
		});
}

void VUKBasic::SetScaleFilter()
{
	const VUKSceneItem item = GetCurrentSceneItem();
	// The previous value is read before the helper changes it. The 0 for a null item is never
	// used, since the helper returns first.
	set_item_option(*this, item, "Undo.ScaleFiltering", sender_value(sender(), "mode"),
			item ? int(vuk_sceneitem_get_scale_filter(item)) : 0, [](vuk_sceneitem *target, int mode) {
				vuk_sceneitem_set_scale_filter(target, vuk_scale_type(mode));
			});
}

void VUKBasic::SetBlendingMethod()
{
	const VUKSceneItem item = GetCurrentSceneItem();
	// The property is "method" here, the name under which BuildBlendingMethodMenu stores its
	// values.
	set_item_option(*this, item, "Undo.BlendingMethod", sender_value(sender(), "method"),
			item ? int(vuk_sceneitem_get_blending_method(item)) : 0, [](vuk_sceneitem *target, int method) {
				vuk_sceneitem_set_blending_method(target, vuk_blending_method(method));
			});
}

void VUKBasic::SetBlendingMode()
{
	const VUKSceneItem item = GetCurrentSceneItem();
	set_item_option(*this, item, "Undo.BlendingMode", sender_value(sender(), "mode"),
			item ? int(vuk_sceneitem_get_blending_mode(item)) : 0, [](vuk_sceneitem *target, int mode) {
				vuk_sceneitem_set_blending_mode(target, vuk_blending_type(mode));
			});
}
