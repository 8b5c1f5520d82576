// Recording a list of points into a vertex buffer.
#include "main-window/preview/record-vertices.hpp"

gs_vertexbuffer *RecordVertices(std::initializer_list<std::pair<float, float>> vertices)
{
	gs_render_start(true);
	for (const auto &[x, y] : vertices)
		gs_vertex2f(x, y);
	return gs_render_save();
}
