// The calls on one vertex or index buffer, and the destruction of depth buffers and samplers.
#include "graphics-calls-internal.hpp"

// A null zstencil is ignored, so owners can destroy a depth buffer they never created. gs_valid
// stands first because backend() reads the thread's context, and && stops before that read when
// there is none. The other destroy calls here keep the same order.
void gs_zstencil_destroy(gs_zstencil *zstencil)
{
	if (gs_valid(__func__) && zstencil)
		backend().gs_zstencil_destroy(zstencil);
}

void gs_samplerstate_destroy(gs_samplerstate *samplerstate)
{
	if (gs_valid(__func__) && samplerstate)
		backend().gs_samplerstate_destroy(samplerstate);
}

void gs_vertexbuffer_destroy(gs_vertexbuffer *vertbuffer)
{
	if (gs_valid(__func__) && vertbuffer)
		backend().gs_vertexbuffer_destroy(vertbuffer);
}

// A null buffer is stopped by gs_valid_p, which also stands in for the context check that
// backend() relies on.
void gs_vertexbuffer_flush(gs_vertexbuffer *vertbuffer)
{
	if (gs_valid_p(__func__, vertbuffer, "vertbuffer"))
		backend().gs_vertexbuffer_flush(vertbuffer);
}

// Both pointers are required: unlike the plain flush, this one takes its vertex data from the
// caller, so a null data ends the call before the back-end.
void gs_vertexbuffer_flush_direct(gs_vertexbuffer *vertbuffer, const gs_vb_data *data)
{
	if (gs_valid_p2(__func__, vertbuffer, "vertbuffer", data, "data"))
		backend().gs_vertexbuffer_flush_direct(vertbuffer, data);
}

gs_vb_data *gs_vertexbuffer_get_data(const gs_vertexbuffer *vertbuffer)
{
	if (!gs_valid_p(__func__, vertbuffer, "vertbuffer"))
		return nullptr;
	return backend().gs_vertexbuffer_get_data(vertbuffer);
}

void gs_indexbuffer_destroy(gs_indexbuffer *indexbuffer)
{
	if (gs_valid(__func__) && indexbuffer)
		backend().gs_indexbuffer_destroy(indexbuffer);
}

void gs_indexbuffer_flush(gs_indexbuffer *indexbuffer)
{
	if (gs_valid_p(__func__, indexbuffer, "indexbuffer"))
		backend().gs_indexbuffer_flush(indexbuffer);
}

void gs_indexbuffer_flush_direct(gs_indexbuffer *indexbuffer, const void *data)
{
	if (gs_valid_p2(__func__, indexbuffer, "indexbuffer", data, "data"))
		backend().gs_indexbuffer_flush_direct(indexbuffer, data);
}

void *gs_indexbuffer_get_data(const gs_indexbuffer *indexbuffer)
{
	if (!gs_valid_p(__func__, indexbuffer, "indexbuffer"))
		return nullptr;
	return backend().gs_indexbuffer_get_data(indexbuffer);
}

size_t gs_indexbuffer_get_num_indices(const gs_indexbuffer *indexbuffer)
{
	if (!gs_valid_p(__func__, indexbuffer, "indexbuffer"))
		return 0;
	return backend().gs_indexbuffer_get_num_indices(indexbuffer);
}

// Without a context or a buffer the answer is GS_UNSIGNED_SHORT, a valid type, so the result alone
// does not show that the check failed.
gs_index_type gs_indexbuffer_get_type(const gs_indexbuffer *indexbuffer)
{
	if (!gs_valid_p(__func__, indexbuffer, "indexbuffer"))
		return GS_UNSIGNED_SHORT;
	return backend().gs_indexbuffer_get_type(indexbuffer);
}
