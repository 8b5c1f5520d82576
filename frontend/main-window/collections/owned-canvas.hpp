// The extra canvases the main window owns: each handle removes its canvas from the core before it
// lets the reference go.
#pragma once

#include "libvuk/vuk-canvas.h"
#include "common/core-refs.hpp"

#include <vector>

inline void RemoveAndReleaseCanvas(vuk_canvas *canvas)
{
	if (!canvas)
		return;
	vuk_canvas_remove(canvas);
	vuk_canvas_release(canvas);
}

using OwnedCanvas = VUKOwnedRef<vuk_canvas, RemoveAndReleaseCanvas>;

// One element of a collection's "canvases": its canvas joins the list (a std::vector<OwnedCanvas>)
// when the element's "info" makes one.
void LoadCanvasCallback(vuk_data *element, void *list);
// A collection with "canvases" replaces the list by what they make; one without keeps it.
void LoadCollectionCanvases(vuk_data *collection, std::vector<OwnedCanvas> &canvases);
// The "canvases" array of a collection, one element per canvas that saves data.
vuk_data_array *SaveCollectionCanvases(const std::vector<OwnedCanvas> &canvases);
