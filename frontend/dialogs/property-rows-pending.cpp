// Rows of property kinds the view does not edit yet: they show nothing.
#include "dialogs/vuk-properties-view.hpp"

#include "dialogs/properties-widget-info.hpp"

// Supplies empty bodies for the row builders and WidgetInfo handlers of lists, colors, fonts,
// editable lists and frame rates. A builder here returns a default RowParts, creates no widget,
// adds nothing to the layout and registers no controller. The handlers leave the settings
// untouched, and those with a result return false.
VUKPropertiesView::RowParts VUKPropertiesView::BuildListWidget(vuk_property *)
{
	return {};
}
VUKPropertiesView::RowParts VUKPropertiesView::BuildColorRow(vuk_property *, QFormLayout *, bool)
{
	return {};
}
VUKPropertiesView::RowParts VUKPropertiesView::BuildFontRow(vuk_property *, QFormLayout *)
{
	return {};
}
VUKPropertiesView::RowParts VUKPropertiesView::BuildEditableListRow(vuk_property *, QFormLayout *)
{
	return {};
}
VUKPropertiesView::RowParts VUKPropertiesView::BuildFrameRateRow(vuk_property *, QFormLayout *)
{
	return {};
}
void WidgetInfo::StoreListChoice(const char *) {}
// False means the same as in ChoosePath: nothing was chosen or stored.
bool WidgetInfo::ChooseColor(const char *, bool)
{
	return false;
}
bool WidgetInfo::ChooseFont(const char *)
{
	return false;
}
bool WidgetInfo::StoreFrameRate(const char *)
{
	return false;
}
void WidgetInfo::StoreEditableList() {}
void WidgetInfo::AppendEditableListEntry(const QString &) {}
void WidgetInfo::EditListAdd() {}
void WidgetInfo::EditListAddText() {}
void WidgetInfo::EditListAddFiles() {}
void WidgetInfo::EditListAddDir() {}
void WidgetInfo::EditListRemove() {}
void WidgetInfo::EditListEdit() {}
void WidgetInfo::EditListUp() {}
void WidgetInfo::EditListDown() {}
