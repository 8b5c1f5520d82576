// Immediate-mode vertices gathered one at a time, and sprites drawn from three reusable quads.
#include "graphics-internal.hpp"

#include "../util/bmem.h"

#include <cstring>
#include <utility>

namespace {

// Gathers vertices, normals, colours and texture coordinates into the context's pending arrays
// between gs_render_start and gs_render_stop or gs_render_save, and draws sprites as four-vertex
// strips. An immediate batch writes straight into the arrays of the context's shared immediate
// buffer, while a saved batch grows its own arrays and hands them to a new vertex buffer. Who owns
// the pending storage therefore depends on building_immediate, and free_immediate_batch sorts that
// out before each new batch. The sprite functions use either a fixed unit quad scaled by the
// matrix or one dynamic quad rewritten before each draw.
constexpr size_t immediate_limit = GS_IMMEDIATE_VERTEX_LIMIT;

// Points the pending array at storage it does not own, so a batch allocates nothing.
template <typename Pending, typename Element> void view_storage(Pending &pending, Element *storage)
{
	pending.array = storage;
	pending.num = 0;
	// append refuses a value once num reaches this same limit, so da_push_back does not get as far
	// as reallocating storage the array does not own.
	pending.capacity = immediate_limit;
}

// Empties the array without freeing its storage, for when that storage is borrowed or has just
// been handed to a vertex buffer.
template <typename Pending> void forget(Pending &pending)
{
	da_init(pending);
}

// Storage of the immediate buffer is only borrowed; anything else was gathered by a saved batch.
template <typename Pending> void release(Pending &pending, const void *borrowed)
{
	if (pending.array && pending.array == borrowed)
		forget(pending);
	else
		da_free(pending);
}

// Immediate mode refuses values past the buffer's size; a saved batch grows without limit.
template <typename Pending, typename Element>
void append(graphics *context, Pending &pending, const Element &value, const char *what)
{
	// The test comes before the push: with num equal to the limit the array is already full, and
	// the value is logged and dropped while the batch stays usable.
	if (context->building_immediate && pending.num >= immediate_limit) {
		blog(LOG_ERROR, "%s: tried to use over %u for immediate rendering", what, unsigned(immediate_limit));
		return;
	}
	da_push_back(pending, &value);
}

// The back-end reads one entry per vertex from every array it is given.
template <typename Pending, typename Element> void pad_to(Pending &pending, size_t count, const Element &filler)
{
	// An empty array stays empty, meaning the batch has no such attribute, and one that is long
	// enough is left alone. With 3 colours for 5 vertices, entries 3 and 4 are filled.
	if (!pending.num || pending.num >= count)
		return;
	const size_t old_num = pending.num;
	da_resize(pending, count);
	for (size_t i = old_num; i < count; i++)
		pending.array[i] = filler;
}

// Returns the smaller of the two counts, except that zero in other means the attribute was not
// supplied: 6 vertices with 4 colours give 4, with 8 colours 6, and with none 6.
size_t check_count(size_t count, size_t other, const char *message)
{
	if (other && other != count) {
		blog(LOG_ERROR, "%s", message);
		return other < count ? other : count;
	}
	return count;
}

gs_vb_data *unit_quad_data(void)
{
	gs_vb_data *data = gs_vbdata_create();
	data->num = 4;
	data->points = static_cast<vec3 *>(bmalloc(sizeof(vec3) * 4));
	data->num_tex = 1;
	data->tvarray = static_cast<gs_uv_array *>(bzalloc(sizeof(gs_uv_array)));
	data->tvarray[0].width = 2;
	data->tvarray[0].array = bmalloc(sizeof(vec2) * 4);

	// Strip order: top left, top right, bottom left, bottom right, so the two triangles share the
	// edge between points 1 and 2. The texture coordinates are still unset here and must follow in
	// the same order.
	vec3_set(&data->points[0], 0.0f, 0.0f, 0.0f);
	vec3_set(&data->points[1], 1.0f, 0.0f, 0.0f);
	vec3_set(&data->points[2], 0.0f, 1.0f, 0.0f);
	vec3_set(&data->points[3], 1.0f, 1.0f, 0.0f);
	return data;
}

// Passing a start greater than its end mirrors the picture on that axis, which is how the callers
// flip it.
void set_quad_uvs(gs_vb_data *data, float start_u, float end_u, float start_v, float end_v)
{
	vec2 *uvs = static_cast<vec2 *>(data->tvarray[0].array);
	vec2_set(&uvs[0], start_u, start_v);
	vec2_set(&uvs[1], end_u, start_v);
	vec2_set(&uvs[2], start_u, end_v);
	vec2_set(&uvs[3], end_u, end_v);
}

void set_quad_points(gs_vb_data *data, float width, float height)
{
	vec3_set(&data->points[0], 0.0f, 0.0f, 0.0f);
	vec3_set(&data->points[1], width, 0.0f, 0.0f);
	vec3_set(&data->points[2], 0.0f, height, 0.0f);
	vec3_set(&data->points[3], width, height, 0.0f);
}

// Expects the caller to have rewritten the quad's points and coordinates; the flush passes those
// changes on before the draw reads them.
void draw_subregion_quad(graphics *context)
{
	gs_vertexbuffer_flush(context->subregion_quad_buffer);
	gs_load_vertexbuffer(context->subregion_quad_buffer);
	gs_load_indexbuffer(nullptr);
	gs_draw(GS_TRISTRIP, 0, 0);
}

} // namespace

bool create_unit_quad_buffers(graphics *context)
{
	gs_vb_data *data = unit_quad_data();
	set_quad_uvs(data, 0.0f, 1.0f, 0.0f, 1.0f);
	// One data record serves all three buffers. The first two ask for a duplicate, because the
	// record is changed and used again below.
	context->unit_quad_buffer = gs_vertexbuffer_create(data, GS_DUP_BUFFER);
	context->subregion_quad_buffer = gs_vertexbuffer_create(data, GS_DUP_BUFFER | GS_DYNAMIC);

	set_quad_uvs(data, 0.0f, 1.0f, 1.0f, 0.0f);
	// Passing no duplicate flag hands the record to this last buffer, so it is destroyed here only
	// if that buffer could not be made. The coordinates now run from v 1 to 0, top to bottom.
	context->unit_quad_flipped_buffer = gs_vertexbuffer_create(data, 0);
	if (!context->unit_quad_flipped_buffer)
		gs_vbdata_destroy(data);

	return context->unit_quad_buffer && context->subregion_quad_buffer && context->unit_quad_flipped_buffer;
}

// Borrowed arrays are recognised by comparing addresses with the immediate buffer's data, so this
// has to run while that buffer still exists. It also works with no batch open.
void free_immediate_batch(graphics *context)
{
	const gs_vb_data *borrowed = context->immediate_buffer
					     ? context->funcs.gs_vertexbuffer_get_data(context->immediate_buffer)
					     : nullptr;
	release(context->pending_points, borrowed ? borrowed->points : nullptr);
	release(context->pending_normals, borrowed ? borrowed->normals : nullptr);
	release(context->pending_colors, borrowed ? borrowed->colors : nullptr);
	release(context->pending_uvs[0], borrowed ? borrowed->tvarray[0].array : nullptr);
	// The other units keep their storage for the next batch.
	for (size_t unit = 1; unit < GS_MAX_TEXTURE_UNITS; unit++)
		context->pending_uvs[unit].num = 0;

	// An unfinished saved batch still owns its record.
	if (context->building_data && !context->building_immediate)
		gs_vbdata_destroy(context->building_data);
	context->building_data = nullptr;
}

void gs_render_start(bool b_new)
{
	if (!gs_valid(__func__))
		return;

	graphics *context = thread_graphics;
	// Has to come before building_immediate changes, since the old value tells whether a batch
	// left open owns its record. Changed first, starting a saved batch could destroy the immediate
	// buffer's own data.
	free_immediate_batch(context);
	context->building_immediate = !b_new;

	if (b_new) {
		context->building_data = gs_vbdata_create();
		return;
	}

	gs_vb_data *data = gs_vertexbuffer_get_data(context->immediate_buffer);
	context->building_data = data;
	// Sets every colour to opaque white, so a batch that never calls gs_color draws its vertices
	// white instead of in the previous batch's colours.
	memset(data->colors, 0xFF, sizeof(uint32_t) * immediate_limit);
	view_storage(context->pending_points, data->points);
	view_storage(context->pending_normals, data->normals);
	view_storage(context->pending_colors, data->colors);
	view_storage(context->pending_uvs[0], static_cast<vec2 *>(data->tvarray[0].array));
}

void gs_render_stop(gs_draw_mode mode)
{
	if (!gs_valid(__func__))
		return;

	graphics *context = thread_graphics;
	const size_t points = context->pending_points.num;

	if (!points) {
		// An empty saved batch gives up its record and arrays at once; an empty immediate one is
		// left for the next gs_render_start to release.
		if (!context->building_immediate)
			free_immediate_batch(context);
		return;
	}

	// The reduced count limits the immediate draw only. A saved batch logs the same mismatch, but
	// gs_render_save pads the short arrays and every vertex is drawn.
	size_t count = points;
	count = check_count(count, context->pending_normals.num,
			    "gs_render_stop: normal count does not match vertex count");
	count = check_count(count, context->pending_colors.num,
			    "gs_render_stop: color count does not match vertex count");
	count = check_count(count, context->pending_uvs[0].num,
			    "gs_render_stop: texture vertex count does not match vertex count");

	if (context->building_immediate) {
		gs_vertexbuffer_flush(context->immediate_buffer);
		gs_load_vertexbuffer(context->immediate_buffer);
		gs_load_indexbuffer(nullptr);
		// The count must be given because the buffer has room for the full limit and holds older
		// vertices past this batch. The saved branch passes 0 to draw its whole buffer, which is
		// exactly the batch's size.
		gs_draw(mode, 0, uint32_t(count));
		free_immediate_batch(context);
	} else {
		gs_vertexbuffer *buffer = gs_render_save();
		gs_load_vertexbuffer(buffer);
		gs_load_indexbuffer(nullptr);
		gs_draw(mode, 0, 0);
		gs_vertexbuffer_destroy(buffer);
	}
	context->building_data = nullptr;
}

gs_vertexbuffer *gs_render_save(void)
{
	if (!gs_valid(__func__))
		return nullptr;

	graphics *context = thread_graphics;
	// An immediate batch cannot be saved, as its arrays belong to the shared immediate buffer and
	// would end up with two owners.
	if (context->building_immediate || !context->building_data)
		return nullptr;

	const size_t count = context->pending_points.num;
	if (!count) {
		free_immediate_batch(context);
		return nullptr;
	}

	// Counting stops at the first empty unit: with coordinates in units 0 and 2 but none in 1, the
	// buffer gets one set.
	size_t num_tex = 0;
	while (num_tex < GS_MAX_TEXTURE_UNITS && context->pending_uvs[num_tex].num)
		num_tex++;

	pad_to(context->pending_normals, count, vec3{});
	pad_to(context->pending_colors, count, uint32_t(0xFFFFFFFF));
	for (size_t i = 0; i < num_tex; i++)
		pad_to(context->pending_uvs[i], count, vec2{});

	gs_vb_data *data = context->building_data;
	data->num = count;
	// The pointers are moved, not copied, which is why each array is forgotten afterwards; freeing
	// it as well would release storage the buffer uses.
	data->points = context->pending_points.array;
	data->normals = context->pending_normals.array;
	data->colors = context->pending_colors.array;
	if (num_tex) {
		data->num_tex = num_tex;
		data->tvarray = static_cast<gs_uv_array *>(bzalloc(sizeof(gs_uv_array) * num_tex));
		for (size_t i = 0; i < num_tex; i++) {
			data->tvarray[i].width = 2;
			data->tvarray[i].array = context->pending_uvs[i].array;
			forget(context->pending_uvs[i]);
		}
	}

	forget(context->pending_points);
	forget(context->pending_normals);
	forget(context->pending_colors);
	// The data now belongs to the buffer.
	context->building_data = nullptr;
	return gs_vertexbuffer_create(data, 0);
}

void gs_vertex2f(float x, float y)
{
	vec3 v;
	vec3_set(&v, x, y, 0.0f);
	gs_vertex3v(&v);
}

void gs_vertex3f(float x, float y, float z)
{
	vec3 v;
	vec3_set(&v, x, y, z);
	gs_vertex3v(&v);
}

void gs_normal3f(float x, float y, float z)
{
	vec3 v;
	vec3_set(&v, x, y, z);
	gs_normal3v(&v);
}

void gs_color(uint32_t color)
{
	// Must come first, since thread_graphics is dereferenced on the next line.
	if (!gs_valid(__func__))
		return;
	append(thread_graphics, thread_graphics->pending_colors, color, __func__);
}

void gs_texcoord(float x, float y, int unit)
{
	vec2 v;
	vec2_set(&v, x, y);
	gs_texcoord2v(&v, unit);
}

void gs_vertex2v(const vec2 *v)
{
	vec3 v3;
	vec3_set(&v3, v->x, v->y, 0.0f);
	gs_vertex3v(&v3);
}

void gs_vertex3v(const vec3 *v)
{
	if (!gs_valid(__func__))
		return;
	append(thread_graphics, thread_graphics->pending_points, *v, "gs_vertex");
}

void gs_normal3v(const vec3 *v)
{
	if (!gs_valid(__func__))
		return;
	append(thread_graphics, thread_graphics->pending_normals, *v, "gs_normal");
}

void gs_color4v(const vec4 *) {}

// A unit out of range is ignored without a message, as it would index past pending_uvs. In an
// immediate batch only unit 0 is backed by the immediate buffer, so coordinates given to higher
// units are gathered but not drawn.
void gs_texcoord2v(const vec2 *v, int unit)
{
	if (!gs_valid(__func__))
		return;
	if (unit < 0 || unit >= GS_MAX_TEXTURE_UNITS)
		return;
	append(thread_graphics, thread_graphics->pending_uvs[unit], *v, "gs_texcoord");
}

void gs_draw_quadf(gs_texture *tex, uint32_t flip, float width, float height)
{
	if (tex) {
		if (gs_get_texture_type(tex) != GS_TEXTURE_2D) {
			blog(LOG_ERROR, "A sprite must be a 2D texture");
			return;
		}
	} else if (width == 0.0f || height == 0.0f) {
		blog(LOG_ERROR, "A sprite cannot be drawn without a width/height");
		return;
	}

	const float texture_width = tex ? float(gs_texture_get_width(tex)) : 0.0f;
	const float texture_height = tex ? float(gs_texture_get_height(tex)) : 0.0f;
	// Each zero size is replaced on its own: a 128 by 72 texture drawn with width 64 and height 0
	// comes out 64 by 72.
	if (width == 0.0f)
		width = texture_width;
	if (height == 0.0f)
		height = texture_height;

	gs_matrix_push();
	// The quads used here are 1 by 1, so the scale alone gives the sprite its size and the same
	// vertices serve every sprite.
	gs_matrix_scale3f(width, height, 1.0f);
	gs_load_indexbuffer(nullptr);

	graphics *context = thread_graphics;
	if (context) {
		// Rectangle textures are addressed in texels rather than from 0 to 1, so the coordinates
		// run to the texture's own size and the fixed unit quads cannot be used.
		if (tex && gs_texture_is_rect(tex)) {
			gs_vb_data *data = gs_vertexbuffer_get_data(context->subregion_quad_buffer);
			// gs_draw_sprite_subregion leaves a region's size in this same buffer; without this
			// reset that size would be multiplied by the scale above.
			set_quad_points(data, 1.0f, 1.0f);
			float start_u = 0.0f, end_u = texture_width;
			float start_v = 0.0f, end_v = texture_height;
			if (flip & GS_FLIP_U)
				std::swap(start_u, end_u);
			if (flip & GS_FLIP_V)
				std::swap(start_v, end_v);
			set_quad_uvs(data, start_u, end_u, start_v, end_v);
			gs_vertexbuffer_flush(context->subregion_quad_buffer);
			gs_load_vertexbuffer(context->subregion_quad_buffer);
		} else {
			gs_load_vertexbuffer(flip ? context->unit_quad_flipped_buffer : context->unit_quad_buffer);
		}
	}
	gs_draw(GS_TRISTRIP, 0, 0);

	gs_matrix_pop();
}

void gs_draw_sprite(gs_texture *tex, uint32_t flip, uint32_t width, uint32_t height)
{
	gs_draw_quadf(tex, flip, float(width), float(height));
}

void gs_draw_sprite_subregion(gs_texture *tex, uint32_t flip, uint32_t region_x, uint32_t region_y,
			      uint32_t region_width, uint32_t region_height)
{
	if (!tex || gs_get_texture_type(tex) != GS_TEXTURE_2D) {
		blog(LOG_ERROR, "A sprite must be a 2D texture");
		return;
	}

	const uint32_t width = gs_texture_get_width(tex);
	const uint32_t height = gs_texture_get_height(tex);
	if (region_x == 0 && region_y == 0 && region_width == width && region_height == height) {
		// Zero sizes make gs_draw_quadf take the texture's own, which avoids rewriting the dynamic
		// quad for an ordinary texture.
		gs_draw_quadf(tex, flip, 0.0f, 0.0f);
		return;
	}

	graphics *context = thread_graphics;
	if (!context || !width || !height)
		return;

	// Turns texels into fractions of the texture: a region at x 32, 64 wide, in a texture 256 wide
	// spans 0.125 to 0.375, and a horizontal flip swaps the two.
	float start_u = float(region_x) / float(width);
	float end_u = float(region_x + region_width) / float(width);
	float start_v = float(region_y) / float(height);
	float end_v = float(region_y + region_height) / float(height);
	if (flip & GS_FLIP_U)
		std::swap(start_u, end_u);
	if (flip & GS_FLIP_V)
		std::swap(start_v, end_v);

	gs_vb_data *data = gs_vertexbuffer_get_data(context->subregion_quad_buffer);
	// The points carry the region's size directly, since no scale is pushed on the matrix stack
	// here.
	set_quad_points(data, float(region_width), float(region_height));
	set_quad_uvs(data, start_u, end_u, start_v, end_v);
	draw_subregion_quad(context);
}
