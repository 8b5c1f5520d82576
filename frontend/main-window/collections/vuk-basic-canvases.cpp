// The extra canvases of the main window: loading and saving them with the collection, and
// dropping one when the core or a plug-in removes it.
#include "main-window/frontend-api/vuk-studio-api.hpp"
#include "main-window/collections/owned-canvas.hpp"
#include "main-window/vuk-basic.hpp"

#include <algorithm>

void LoadCanvasCallback(vuk_data *element, void *list)
{
	const VUKDataAutoRelease info(vuk_data_get_obj(element, "info"));
	if (!info)
		return;
	if (vuk_canvas *canvas = vuk_load_canvas(info))
		static_cast<std::vector<OwnedCanvas> *>(list)->emplace_back(canvas);
}

void LoadCollectionCanvases(vuk_data *collection, std::vector<OwnedCanvas> &canvases)
{
	const VUKDataArrayAutoRelease saved(vuk_data_get_array(collection, "canvases"));
	if (!saved)
		return;
	std::vector<OwnedCanvas> loaded;
	vuk_data_array_enum(saved, LoadCanvasCallback, &loaded);
	canvases = std::move(loaded);
}

vuk_data_array *SaveCollectionCanvases(const std::vector<OwnedCanvas> &canvases)
{
	vuk_data_array *saved = vuk_data_array_create();
	for (const OwnedCanvas &canvas : canvases) {
		const VUKDataAutoRelease info(vuk_save_canvas(canvas));
		if (!info)
			continue;
		const VUKDataAutoRelease element(vuk_data_create());
		vuk_data_set_obj(element, "info", info);
		vuk_data_array_push_back(saved, element);
	}
	return saved;
}

bool VUKBasic::RemoveCanvas(const VUKCanvas &canvas)
{
	if (!canvas)
		return false;
	const auto found = std::find_if(canvases.begin(), canvases.end(),
					[&canvas](const OwnedCanvas &owned) { return owned.Get() == canvas.Get(); });
	if (found == canvases.end())
		return false;
	// Out of the list first: removing it from the core calls this slot again, which must find nothing.
	OwnedCanvas removed = std::move(*found);
	canvases.erase(found);
	removed = OwnedCanvas();
	if (api)
		api->on_event(VUK_FRONTEND_EVENT_CANVAS_REMOVED);
	return true;
}
