// Vertex and index buffers: one GL buffer per vertex array, uploaded from the data the buffer owns
// or from data handed to a direct flush.
#include "gl-internal.hpp"

#include "util/bmem.h"

using namespace vuk_gl;

namespace {

// Keeps vertex and index arrays in GL buffers and notes on the device which ones are loaded.
// Creation takes over the caller's arrays: a plain flush sends them again after they were changed
// in place, and destruction frees them. A direct flush sends other arrays of the same size without
// replacing the owned ones. Every transfer goes through upload, so all of this needs the GL
// context to be current.
GLenum usage(bool dynamic)
{
	return dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
}

void upload(GLuint buffer, GLenum target, const void *data, size_t bytes, bool dynamic)
{
	// An array that was null at creation has no buffer, so a direct flush that supplies it later
	// is ignored. An array missing from a direct flush leaves the earlier contents in place.
	if (!buffer || !data)
		return;
	glBindBuffer(target, buffer);
	// A fresh store for every upload keeps the previous draw's copy alive instead of waiting.
	glBufferData(target, (GLsizeiptr)bytes, data, usage(dynamic));
	// The element array binding belongs to the bound vertex array object, so this clears its index
	// buffer too, and a draw has to bind it again.
	glBindBuffer(target, 0);
}

GLuint make_buffer(const void *array)
{
	GLuint buffer = 0;
	// GL never hands out 0 as a buffer name, so 0 can stand for an absent array.
	if (array)
		glGenBuffers(1, &buffer);
	return buffer;
}

void upload_vertices(gs_vertexbuffer *vb, const gs_vb_data *data)
{
	// The count is the one from creation; data->num is not read. A buffer made for 100 vertices
	// reads 100 elements from each array, so direct data must hold at least that many.
	const size_t num = vb->num;
	upload(vb->points, GL_ARRAY_BUFFER, data->points, num * sizeof(vec3), vb->dynamic);
	upload(vb->normals, GL_ARRAY_BUFFER, data->normals, num * sizeof(vec3), vb->dynamic);
	upload(vb->tangents, GL_ARRAY_BUFFER, data->tangents, num * sizeof(vec3), vb->dynamic);
	upload(vb->colors, GL_ARRAY_BUFFER, data->colors, num * sizeof(uint32_t), vb->dynamic);
	// Stops at the smaller of the two set counts: extra sets are ignored and missing ones keep
	// their contents. Widths also come from creation, so 100 vertices of width 2 read 200 floats.
	for (size_t i = 0; i < vb->uv_buffers.size() && data->tvarray && i < data->num_tex; i++)
		upload(vb->uv_buffers[i], GL_ARRAY_BUFFER, data->tvarray[i].array,
		       num * vb->uv_widths[i] * sizeof(float), vb->dynamic);
	check_gl("gs_vertexbuffer_flush");
}

} // namespace

gs_vertexbuffer *device_vertexbuffer_create(gs_device *device, struct gs_vb_data *data, uint32_t flags)
{
	if (!data) {
		blog(LOG_ERROR, "%s: no vertex data", __func__);
		return nullptr;
	}
	gs_vertexbuffer *vb = make_object<gs_vertexbuffer>();
	vb->device = device;
	// Keeps the pointer instead of copying, so the caller must not free the data after this
	// succeeds.
	vb->data = data;
	vb->num = data->num;
	vb->dynamic = (flags & GS_DYNAMIC) != 0;
	vb->points = make_buffer(data->points);
	vb->normals = make_buffer(data->normals);
	vb->tangents = make_buffer(data->tangents);
	vb->colors = make_buffer(data->colors);
	// A set with a null array still adds an entry, 0, so that index i means the same set in
	// uv_buffers, uv_widths and tvarray.
	for (size_t i = 0; data->tvarray && i < data->num_tex; i++) {
		vb->uv_buffers.push_back(make_buffer(data->tvarray[i].array));
		vb->uv_widths.push_back(data->tvarray[i].width);
	}
	upload_vertices(vb, data);
	return vb;
}

void gs_vertexbuffer_destroy(gs_vertexbuffer *vertbuffer)
{
	if (!vertbuffer)
		return;
	gs_device *device = vertbuffer->device;
	// Otherwise the device would keep a pointer to freed memory as its loaded buffer.
	if (device->vertex_buffer == vertbuffer)
		device->vertex_buffer = nullptr;
	GLuint buffers[] = {vertbuffer->points, vertbuffer->normals, vertbuffer->tangents, vertbuffer->colors};
	// Names that are 0 are skipped by glDeleteBuffers, so absent arrays need no test.
	glDeleteBuffers(4, buffers);
	if (!vertbuffer->uv_buffers.empty())
		glDeleteBuffers((GLsizei)vertbuffer->uv_buffers.size(), vertbuffer->uv_buffers.data());
	gs_vbdata_destroy(vertbuffer->data);
	delete_object(vertbuffer);
}

void gs_vertexbuffer_flush(gs_vertexbuffer *vertbuffer)
{
	upload_vertices(vertbuffer, vertbuffer->data);
}

void gs_vertexbuffer_flush_direct(gs_vertexbuffer *vertbuffer, const struct gs_vb_data *data)
{
	// The owned data stays as it was, so a later plain flush puts the old contents back.
	upload_vertices(vertbuffer, data);
}

struct gs_vb_data *gs_vertexbuffer_get_data(const gs_vertexbuffer *vertbuffer)
{
	return vertbuffer->data;
}

void device_load_vertexbuffer(gs_device *device, gs_vertexbuffer *vertbuffer)
{
	// Only notes the choice, with no GL call; null leaves nothing loaded.
	device->vertex_buffer = vertbuffer;
}

gs_indexbuffer *device_indexbuffer_create(gs_device *device, enum gs_index_type type, void *indices, size_t num,
					  uint32_t flags)
{
	gs_indexbuffer *ib = make_object<gs_indexbuffer>();
	ib->device = device;
	ib->type = type;
	// Freed with bfree on destruction, so the array must come from the matching allocator.
	ib->indices = indices;
	ib->num = num;
	// 300 indices take 1200 bytes as GS_UNSIGNED_LONG and 600 as any other type.
	ib->width = type == GS_UNSIGNED_LONG ? 4 : 2;
	ib->dynamic = (flags & GS_DYNAMIC) != 0;
	// Made even when indices is null, unlike the vertex arrays, so a direct flush can fill it
	// later.
	glGenBuffers(1, &ib->buffer);
	upload(ib->buffer, GL_ELEMENT_ARRAY_BUFFER, indices, num * ib->width, ib->dynamic);
	check_gl(__func__);
	return ib;
}

void gs_indexbuffer_destroy(gs_indexbuffer *indexbuffer)
{
	if (!indexbuffer)
		return;
	if (indexbuffer->device->index_buffer == indexbuffer)
		indexbuffer->device->index_buffer = nullptr;
	glDeleteBuffers(1, &indexbuffer->buffer);
	bfree(indexbuffer->indices);
	delete_object(indexbuffer);
}

void gs_indexbuffer_flush(gs_indexbuffer *indexbuffer)
{
	upload(indexbuffer->buffer, GL_ELEMENT_ARRAY_BUFFER, indexbuffer->indices,
	       indexbuffer->num * indexbuffer->width, indexbuffer->dynamic);
}

void gs_indexbuffer_flush_direct(gs_indexbuffer *indexbuffer, const void *data)
{
	upload(indexbuffer->buffer, GL_ELEMENT_ARRAY_BUFFER, data, indexbuffer->num * indexbuffer->width,
	       indexbuffer->dynamic);
}

void *gs_indexbuffer_get_data(const gs_indexbuffer *indexbuffer)
{
	// Still owned by the buffer and gone once it is destroyed; changes reach GL at the next flush.
	return indexbuffer->indices;
}

size_t gs_indexbuffer_get_num_indices(const gs_indexbuffer *indexbuffer)
{
	return indexbuffer->num;
}

enum gs_index_type gs_indexbuffer_get_type(const gs_indexbuffer *indexbuffer)
{
	return indexbuffer->type;
}

void device_load_indexbuffer(gs_device *device, gs_indexbuffer *indexbuffer)
{
	device->index_buffer = indexbuffer;
}
