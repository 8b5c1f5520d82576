// Vertex buffers recorded once from a short list of points: the quads, strips and guide lines that
// the preview and the multiview draw every frame.
#pragma once

#include "libvuk/graphics/graphics.h"

#include <initializer_list>
#include <utility>

// On the graphics thread; the caller destroys the buffer.
gs_vertexbuffer *RecordVertices(std::initializer_list<std::pair<float, float>> vertices);
