// The guides' points: 3.5 % and 5 % margins, the 4:3 frame of a 16:9 picture, and marks a tenth of
// the picture long at the middle of three edges.
#include "main-window/preview/safe-area-guides.hpp"

#include "main-window/preview/record-vertices.hpp"

SafeAreaGuides RecordSafeAreaGuides()
{
	return {
		RecordVertices(
			{{0.035f, 0.035f}, {0.035f, 0.965f}, {0.965f, 0.965f}, {0.965f, 0.035f}, {0.035f, 0.035f}}),
		RecordVertices({{0.05f, 0.05f}, {0.05f, 0.95f}, {0.95f, 0.95f}, {0.95f, 0.05f}, {0.05f, 0.05f}}),
		RecordVertices(
			{{0.1625f, 0.05f}, {0.8375f, 0.05f}, {0.8375f, 0.95f}, {0.1625f, 0.95f}, {0.1625f, 0.05f}}),
		RecordVertices({{0.0f, 0.5f}, {0.1f, 0.5f}}),
		RecordVertices({{0.5f, 0.0f}, {0.5f, 0.1f}}),
		RecordVertices({{1.0f, 0.5f}, {0.9f, 0.5f}}),
	};
}

void DestroySafeAreaGuides(SafeAreaGuides &guides)
{
	for (gs_vertexbuffer *&guide : guides) {
		gs_vertexbuffer_destroy(guide);
		guide = nullptr;
	}
}
