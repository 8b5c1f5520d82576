// Filling the render option submenus from their value tables.
#include "main-window/editing/render-option-menus.hpp"

#include "common/locale-string.hpp"

#include <QAction>
#include <QMenu>

#include <initializer_list>

namespace {

// Fills each submenu from a table that pairs a locale key with an enum value. A shared helper adds
// one action per row, stores the row's value on it under a named property and checks the row that
// equals the current value. The slot learns the choice by reading that property from its sender,
// so the name used here and in the slot must agree.
struct RenderOptionEntry {
	const char *key;
	int value;
};

// Table order is menu order. If the current value matches no row, no entry is checked.
void add_option_entries(QMenu *menu, const char *property, std::initializer_list<RenderOptionEntry> entries,
			int current, QObject *receiver, const char *slot)
{
	for (const RenderOptionEntry &entry : entries) {
		QAction *action = menu->addAction(LocaleString(entry.key), receiver, slot);
		action->setProperty(property, entry.value);
		// No action group ties the entries together, so the marks show the value at the time the
		// menu was built.
		action->setCheckable(true);
		action->setChecked(entry.value == current);
	}
}

} // namespace

// Mode and field order share this menu but have their own property name and slot, so each part
// gets its own check mark.
void BuildDeinterlacingMenu(QMenu *menu, vuk_source *source, QObject *receiver, const char *modeSlot,
			    const char *orderSlot)
{
	add_option_entries(menu, "mode",
			   {{"Disable", VUK_DEINTERLACE_MODE_DISABLE},
			    {"Deinterlacing.Discard", VUK_DEINTERLACE_MODE_DISCARD},
			    {"Deinterlacing.Retro", VUK_DEINTERLACE_MODE_DISCARD_2X},
			    {"Deinterlacing.Blend", VUK_DEINTERLACE_MODE_BLEND},
			    {"Deinterlacing.Blend2x", VUK_DEINTERLACE_MODE_BLEND_2X},
			    {"Deinterlacing.Linear", VUK_DEINTERLACE_MODE_LINEAR},
			    {"Deinterlacing.Linear2x", VUK_DEINTERLACE_MODE_LINEAR_2X},
			    {"Deinterlacing.Yadif", VUK_DEINTERLACE_MODE_YADIF},
			    {"Deinterlacing.Yadif2x", VUK_DEINTERLACE_MODE_YADIF_2X}},
			   vuk_source_get_deinterlace_mode(source), receiver, modeSlot);
	menu->addSeparator();
	add_option_entries(menu, "order",
			   {{"Deinterlacing.TopFieldFirst", VUK_DEINTERLACE_FIELD_ORDER_TOP},
			    {"Deinterlacing.BottomFieldFirst", VUK_DEINTERLACE_FIELD_ORDER_BOTTOM}},
			   vuk_source_get_deinterlace_field_order(source), receiver, orderSlot);
}

// Bilinear is offered before bicubic although its value is the higher.
void BuildScaleFilterMenu(QMenu *menu, vuk_sceneitem *item, QObject *receiver, const char *slot)
{
	add_option_entries(menu, "mode",
			   {{"Disable", VUK_SCALE_DISABLE},
			    {"ScaleFiltering.Point", VUK_SCALE_POINT},
			    {"ScaleFiltering.Bilinear", VUK_SCALE_BILINEAR},
			    {"ScaleFiltering.Bicubic", VUK_SCALE_BICUBIC},
			    {"ScaleFiltering.Lanczos", VUK_SCALE_LANCZOS},
			    {"ScaleFiltering.Area", VUK_SCALE_AREA}},
			   vuk_sceneitem_get_scale_filter(item), receiver, slot);
}

// The current mode is read from the scene item, unlike deinterlacing, which is read from the
// source.
void BuildBlendingModeMenu(QMenu *menu, vuk_sceneitem *item, QObject *receiver, const char *slot)
{
	add_option_entries(menu, "mode",
			   {{"BlendingMode.Normal", VUK_BLEND_NORMAL},
			    {"BlendingMode.Additive", VUK_BLEND_ADDITIVE},
			    {"BlendingMode.Subtract", VUK_BLEND_SUBTRACT},
			    {"BlendingMode.Screen", VUK_BLEND_SCREEN},
			    {"BlendingMode.Multiply", VUK_BLEND_MULTIPLY},
			    {"BlendingMode.Lighten", VUK_BLEND_LIGHTEN},
			    {"BlendingMode.Darken", VUK_BLEND_DARKEN}},
			   vuk_sceneitem_get_blending_mode(item), receiver, slot);
}

// Stores the value as "method", not "mode"; SetBlendingMethod reads that name and would get 0 from
// any other.
void BuildBlendingMethodMenu(QMenu *menu, vuk_sceneitem *item, QObject *receiver, const char *slot)
{
	add_option_entries(menu, "method",
			   {{"BlendingMethod.Default", VUK_BLEND_METHOD_DEFAULT},
			    {"BlendingMethod.SrgbOff", VUK_BLEND_METHOD_SRGB_OFF}},
			   vuk_sceneitem_get_blending_method(item), receiver, slot);
}
