// Render targets and depth buffers: the framebuffer the device draws into, clearing it, and copies
// between textures.
#include "gl-internal.hpp"

#include <algorithm>

using namespace vuk_gl;

namespace {

// Keeps the draw framebuffer in step with the target loaded into the device, clears it, and moves
// pixels between textures. The target setters go through set_target and apply_framebuffer, which
// binds either the device's own framebuffer object or the window's. device->attached records what
// the device's own object holds, so code that attaches, detaches or destroys must keep it true.
// Copies take one of several paths, chosen by how the two textures are stored and whether the
// source's picture still waits in its unpack buffer. A destination's own waiting upload has to be
// settled first, or it would later land over the new pixels.
GLenum zstencil_storage(gs_zstencil_format format, GLenum *attachment)
{
	*attachment = GL_DEPTH_ATTACHMENT;
	switch (format) {
	case GS_Z16:
		return GL_DEPTH_COMPONENT16;
	case GS_Z24_S8:
		*attachment = GL_DEPTH_STENCIL_ATTACHMENT;
		return GL_DEPTH24_STENCIL8;
	case GS_Z32F:
		return GL_DEPTH_COMPONENT32F;
	case GS_Z32F_S8X24:
		*attachment = GL_DEPTH_STENCIL_ATTACHMENT;
		return GL_DEPTH32F_STENCIL8;
	case GS_ZS_NONE:
		break;
	}
	// Reached for GS_ZS_NONE and for values outside the enum; device_zstencil_create takes 0 as a
	// refusal.
	return 0;
}

// Compares the device's target and depth buffer with device->attached and issues GL calls only for
// what differs. The caller has bound draw_framebuffer and made sure that render_target is not
// null.
void attach(gs_device *device)
{
	vuk_gl::Attached &now = device->attached;
	gs_texture *tex = device->render_target;
	// The six cube faces are consecutive enum values: side 2 gives GL_TEXTURE_CUBE_MAP_POSITIVE_X
	// + 2, which is the positive Y face.
	const GLenum color_target = tex->type == GS_TEXTURE_CUBE
					    ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + (GLenum)device->render_side
					    : GL_TEXTURE_2D;
	// Settled even when the attachment is unchanged: a picture uploaded after this would overwrite
	// what is drawn.
	settle_upload(tex);
	if (now.color != tex->id || now.color_target != color_target) {
		glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color_target, tex->id, 0);
		now.color = tex->id;
		now.color_target = color_target;
	}

	const GLuint depth = device->zstencil ? device->zstencil->renderbuffer : 0;
	const GLenum depth_attachment = device->zstencil ? device->zstencil->attachment : GL_DEPTH_STENCIL_ATTACHMENT;
	if (now.depth != depth || now.depth_attachment != depth_attachment) {
		// The old buffer leaves by the attachment point it came in by. Going from a depth-stencil
		// buffer to a depth-only one would otherwise replace the depth half and leave the old
		// stencil attached.
		if (now.depth)
			glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, now.depth_attachment, GL_RENDERBUFFER, 0);
		if (depth)
			glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, depth_attachment, GL_RENDERBUFFER, depth);
		now.depth = depth;
		now.depth_attachment = depth_attachment;
	}
}

// Null passes, since a null target means drawing into the window again.
bool is_render_target(const gs_texture *tex, const char *function)
{
	if (tex && !tex->render_target) {
		blog(LOG_ERROR, "%s: the texture was not created as a render target", function);
		return false;
	}
	return true;
}

void set_target(gs_device *device, gs_texture *tex, int side, gs_zstencil *zstencil, gs_color_space space)
{
	device->render_target = tex;
	device->render_side = side;
	device->zstencil = zstencil;
	// The caller's colour space counts only for a texture; without one the device goes back to
	// sRGB.
	device->color_space = tex ? space : GS_CS_SRGB;
	// Makes the apply_framebuffer call below check completeness once for the new target; later
	// calls with the same target skip the check.
	device->framebuffer_dirty = true;
	apply_framebuffer(device);
}

// The read framebuffer holding one texture level, for copies that need a framebuffer.
void attach_for_reading(gs_device *device, gs_texture *tex)
{
	// The picture must be in the texture before it is read through the framebuffer. The read
	// framebuffer stays bound on return, and the callers bind 0 when they have finished.
	settle_upload(tex);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, device->read_framebuffer);
	glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex->id, 0);
	glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// Textures whose channels sit in the same places, whatever byte order their uploads use, copy raw.
bool same_storage(const FormatInfo &a, const FormatInfo &b)
{
	// The internal format alone is not enough: two textures may share it and still keep red and
	// blue in each other's places, which only the swizzle shows.
	return a.internal_format == b.internal_format && std::equal(a.swizzle, a.swizzle + 4, b.swizzle);
}

// The byte order that reads a picture out of `src` as `dst` takes it in: RGBA and BGRA swap red and
// blue.
GLenum read_order(const gs_texture *src, const gs_texture *dst)
{
	// Textures of one format take their uploads in one byte order, even if stored differently, so
	// the source's own order already suits the destination.
	if (src->format == dst->format)
		return src->info->format;
	// Differing formats are taken to differ in the order of red and blue: a source with GL_RGBA
	// bytes is read as GL_BGRA, and one with GL_BGRA bytes as GL_RGBA.
	return src->info->format == GL_RGBA ? GL_BGRA : GL_RGBA;
}

// A region of `dst` written from the pixel-unpack buffer's bytes, laid out as `bytes` describes.
void write_region_from_buffer(GLuint dst, uint32_t dst_x, uint32_t dst_y, uint32_t width, uint32_t height,
			      GLuint buffer, const FormatInfo &bytes)
{
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
	// The device's slots are units 0 to GS_MAX_TEXTURE_UNITS - 1, so the unit after them serves as
	// scratch and the loaded textures stay bound.
	glActiveTexture(GL_TEXTURE0 + GS_MAX_TEXTURE_UNITS);
	glBindTexture(GL_TEXTURE_2D, dst);
	// With an unpack buffer bound, the null pointer means offset 0 in that buffer. Row length and
	// skips come from the current pixel-store state, which copy_from_upload sets beforehand.
	glTexSubImage2D(GL_TEXTURE_2D, 0, (GLint)dst_x, (GLint)dst_y, (GLsizei)width, (GLsizei)height, bytes.format,
			bytes.type, nullptr);
	glBindTexture(GL_TEXTURE_2D, 0);
	glActiveTexture(GL_TEXTURE0);
	// Left bound, the buffer would turn the client pointers of later uploads into offsets.
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

// Between textures whose channels are stored in different places, a raw copy would swap them: the
// pixels go out in the destination's byte order and back in through a buffer.
void copy_through_buffer(gs_device *device, gs_texture *dst, uint32_t dst_x, uint32_t dst_y, gs_texture *src,
			 uint32_t src_x, uint32_t src_y, uint32_t width, uint32_t height)
{
	GLuint buffer = 0;
	glGenBuffers(1, &buffer);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
	glBufferData(GL_PIXEL_PACK_BUFFER, (GLsizeiptr)image_bytes(src->format, width, height), nullptr,
		     GL_STREAM_COPY);
	attach_for_reading(device, src);
	// The bound pack buffer receives the pixels, so the null pointer is again an offset and
	// nothing passes through client memory.
	glReadPixels((GLint)src_x, (GLint)src_y, (GLsizei)width, (GLsizei)height, read_order(src, dst), src->info->type,
		     nullptr);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

	settle_upload(dst);
	write_region_from_buffer(dst->id, dst_x, dst_y, width, height, buffer, *dst->info);
	// GL carries out commands in order, so the upload issued above still gets its pixels.
	glDeleteBuffers(1, &buffer);
}

// The texture the device draws into now with its size and storage: a render target's, or the
// presenter's image; false for a window surface.
struct copy_destination {
	GLuint id;
	uint32_t width, height;
	const FormatInfo *storage;
};

// Fills `destination` only when it returns true. A cube target is turned down, because the copies
// here address a plain 2D texture.
bool current_destination(gs_device *device, copy_destination &destination)
{
	if (gs_texture *target = device->render_target) {
		if (target->type != GS_TEXTURE_2D)
			return false;
		settle_upload(target);
		destination = {target->id, target->width, target->height, target->info};
		return true;
	}
	const shm_presenter *presenter = device->swapchain ? device->swapchain->presenter.get() : nullptr;
	if (!presenter)
		return false;
	// The presenter's image is described with the storage of a GS_RGBA render target, which is
	// what same_storage then compares the source with.
	destination = {presenter->color_texture(), presenter->image_width(), presenter->image_height(),
		       format_info(GS_RGBA)};
	return true;
}

// A picture still waiting in its texture's unpack buffer goes from there straight into the copy's
// target, in the bytes the texture would have taken: one upload where the copy would be a second.
void copy_from_upload(gs_texture *dst, uint32_t dst_x, uint32_t dst_y, const gs_texture *src, uint32_t src_x,
		      uint32_t src_y, uint32_t width, uint32_t height)
{
	// Before the region's unpack layout, which the target's own waiting upload must not take.
	settle_upload(dst);
	// The buffer holds the whole source picture, so rows are stepped by its full width and the
	// region is found by skipping. With a source 1920 wide and a region at (8, 4), reading starts
	// at pixel 4 * 1920 + 8 = 7688. The source's own upload stays pending.
	glPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)src->width);
	glPixelStorei(GL_UNPACK_SKIP_PIXELS, (GLint)src_x);
	glPixelStorei(GL_UNPACK_SKIP_ROWS, (GLint)src_y);
	write_region_from_buffer(dst->id, dst_x, dst_y, width, height, src->upload_buffer, *src->info);
	// Pixel-store state belongs to the context, so it goes back to GL's defaults before another
	// upload can pick it up.
	glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
	glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

} // namespace

namespace vuk_gl {

// Binds what the device draws into now, then reapplies the state that goes with it. `flipped` is
// set before the viewport, scissor and cull mode are applied, so that they see the new row
// direction.
void apply_framebuffer(gs_device *device)
{
	if (device->render_target) {
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, device->draw_framebuffer);
		attach(device);
		// An incomplete framebuffer is logged but not refused; the rest of the state is applied
		// all the same.
		if (device->framebuffer_dirty) {
			const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
			if (status != GL_FRAMEBUFFER_COMPLETE)
				blog(LOG_ERROR, "OpenGL: the render target is incomplete (0x%X)", status);
		}
		device->flipped = true;
	} else {
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window_framebuffer(device));
		// A presenter's image, like a texture, runs top down.
		device->flipped = device->swapchain && device->swapchain->presenter;
	}
	device->framebuffer_dirty = false;
	apply_viewport(device);
	apply_scissor(device);
	apply_cull_mode(device);
}

// Clears each device slot that points at the texture, takes it off the framebuffer object and
// leaves a valid draw framebuffer bound.
void forget_texture(gs_device *device, gs_texture *texture)
{
	for (int unit = 0; unit < GS_MAX_TEXTURE_UNITS; unit++)
		if (device->textures[unit] == texture)
			device->textures[unit] = nullptr;
	vuk_gl::Attached &now = device->attached;
	// GL may give a deleted texture's name to a new one. If the old name stayed in `attached`,
	// attach would take the new texture for the one already there and skip attaching it.
	if (now.color == texture->id) {
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, device->draw_framebuffer);
		glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
		now.color = 0;
		now.color_target = 0;
	}
	// Losing the current target sends drawing back to the window and keeps the depth buffer
	// loaded. Otherwise the binding is restored, as the detaching above may have changed it.
	if (device->render_target == texture)
		set_target(device, nullptr, 0, device->zstencil, GS_CS_SRGB);
	else if (device->render_target)
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, device->draw_framebuffer);
	else
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window_framebuffer(device));
}

} // namespace vuk_gl

gs_zstencil *device_zstencil_create(gs_device *device, uint32_t width, uint32_t height, enum gs_zstencil_format format)
{
	GLenum attachment = 0;
	const GLenum storage = zstencil_storage(format, &attachment);
	if (!storage || !width || !height) {
		blog(LOG_ERROR, "%s: cannot make a %ux%u buffer of format %d", __func__, width, height, format);
		return nullptr;
	}
	gs_zstencil *zstencil = make_object<gs_zstencil>();
	// Set before anything can fail, because gs_zstencil_destroy reaches the device through it on
	// the error path below.
	zstencil->device = device;
	zstencil->attachment = attachment;
	zstencil->width = width;
	zstencil->height = height;
	glGenRenderbuffers(1, &zstencil->renderbuffer);
	glBindRenderbuffer(GL_RENDERBUFFER, zstencil->renderbuffer);
	glRenderbufferStorage(GL_RENDERBUFFER, storage, (GLsizei)width, (GLsizei)height);
	glBindRenderbuffer(GL_RENDERBUFFER, 0);
	if (!check_gl(__func__)) {
		gs_zstencil_destroy(zstencil);
		return nullptr;
	}
	return zstencil;
}

void gs_zstencil_destroy(gs_zstencil *zstencil)
{
	if (!zstencil)
		return;
	gs_device *device = zstencil->device;
	vuk_gl::Attached &now = device->attached;
	// The record is cleared for the same reason as in forget_texture: a reused renderbuffer name
	// must not look attached already.
	if (now.depth == zstencil->renderbuffer) {
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, device->draw_framebuffer);
		glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, now.depth_attachment, GL_RENDERBUFFER, 0);
		now.depth = 0;
		// Detaching needed the device's own framebuffer object; this binds again whichever one
		// draws were going to.
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER,
				  device->render_target ? device->draw_framebuffer : window_framebuffer(device));
	}
	if (device->zstencil == zstencil)
		device->zstencil = nullptr;
	glDeleteRenderbuffers(1, &zstencil->renderbuffer);
	delete_object(zstencil);
}

// Null while the device draws into the window.
gs_texture *device_get_render_target(const gs_device *device)
{
	return device->render_target;
}

gs_zstencil *device_get_zstencil_target(const gs_device *device)
{
	return device->zstencil;
}

void device_set_render_target(gs_device *device, gs_texture *tex, gs_zstencil *zstencil)
{
	device_set_render_target_with_color_space(device, tex, zstencil, GS_CS_SRGB);
}

void device_set_render_target_with_color_space(gs_device *device, gs_texture *tex, gs_zstencil *zstencil,
					       enum gs_color_space space)
{
	// A refused texture leaves the previous target and depth buffer loaded.
	if (!is_render_target(tex, "device_set_render_target"))
		return;
	if (tex && tex->type != GS_TEXTURE_2D) {
		blog(LOG_ERROR, "device_set_render_target: only a 2D texture can be drawn into");
		return;
	}
	set_target(device, tex, 0, zstencil, space);
}

void device_set_cube_render_target(gs_device *device, gs_texture *cubetex, int side, gs_zstencil *zstencil)
{
	if (!is_render_target(cubetex, "device_set_cube_render_target"))
		return;
	// Sides run from 0 to 5. A null cubetex passes whatever the side, since the side is not used
	// without a target.
	if (cubetex && (cubetex->type != GS_TEXTURE_CUBE || side < 0 || side > 5)) {
		blog(LOG_ERROR, "%s: not a cube texture side", __func__);
		return;
	}
	set_target(device, cubetex, side, zstencil, GS_CS_SRGB);
}

void device_clear(gs_device *device, uint32_t clear_flags, const struct vec4 *color, float depth, uint8_t stencil)
{
	GLbitfield mask = 0;
	// The colour flag without a colour clears no colour, while depth and stencil can still be
	// cleared.
	if ((clear_flags & GS_CLEAR_COLOR) && color) {
		glClearColor(color->x, color->y, color->z, color->w);
		// glClear obeys the write masks, so each mask is opened before the clear and set back from
		// the device's values after it.
		glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
		mask |= GL_COLOR_BUFFER_BIT;
	}
	if (clear_flags & GS_CLEAR_DEPTH) {
		glClearDepth(depth);
		glDepthMask(GL_TRUE);
		mask |= GL_DEPTH_BUFFER_BIT;
	}
	if (clear_flags & GS_CLEAR_STENCIL) {
		glClearStencil(stencil);
		glStencilMask(0xFF);
		mask |= GL_STENCIL_BUFFER_BIT;
	}
	if (!mask)
		return;

	// A clear covers the whole target whatever the scissor and write masks say.
	glDisable(GL_SCISSOR_TEST);
	glClear(mask);
	glColorMask(device->color_mask[0], device->color_mask[1], device->color_mask[2], device->color_mask[3]);
	glDepthMask(device->depth_write ? GL_TRUE : GL_FALSE);
	glStencilMask(device->stencil_write ? 0xFF : 0);
	apply_scissor(device);
}

void device_copy_texture_region(gs_device *device, gs_texture *dst, uint32_t dst_x, uint32_t dst_y, gs_texture *src,
				uint32_t src_x, uint32_t src_y, uint32_t src_w, uint32_t src_h)
{
	if (!src || !dst) {
		blog(LOG_ERROR, "%s: a texture is missing", __func__);
		return;
	}
	if (src->type != GS_TEXTURE_2D || dst->type != GS_TEXTURE_2D) {
		blog(LOG_ERROR, "%s: only 2D textures can be copied", __func__);
		return;
	}
	if (!gs_formats_copy(dst->format, src->format)) {
		blog(LOG_ERROR, "%s: a copy cannot join the formats %d and %d", __func__, src->format, dst->format);
		return;
	}
	// A size of 0 means the rest of the source: width 100 with src_x 30 gives 70. With src_x 120
	// the subtraction gives 0 instead of wrapping, and the check below then refuses the region
	// because 120 is past 100.
	const uint32_t width = src_w ? src_w : src->width - std::min(src_x, src->width);
	const uint32_t height = src_h ? src_h : src->height - std::min(src_y, src->height);
	// The sums are made in 64 bits, since 0xFFFFFFFF + 2 would wrap to 1 in 32 and pass.
	if ((uint64_t)src_x + width > src->width || (uint64_t)src_y + height > src->height ||
	    (uint64_t)dst_x + width > dst->width || (uint64_t)dst_y + height > dst->height) {
		blog(LOG_ERROR, "%s: the region lies outside a texture", __func__);
		return;
	}
	// An empty region inside both textures, such as one starting right at the source's edge, is no
	// error.
	if (!width || !height)
		return;

	// Storage is compared first, because the other paths move channels without reordering them.
	// After the pending case the source has nothing waiting, so glCopyImageSubData can read its
	// texture directly.
	if (!same_storage(*src->info, *dst->info)) {
		copy_through_buffer(device, dst, dst_x, dst_y, src, src_x, src_y, width, height);
	} else if (src->upload_pending) {
		copy_from_upload(dst, dst_x, dst_y, src, src_x, src_y, width, height);
	} else if (device->copy_image) {
		settle_upload(dst);
		glCopyImageSubData(src->id, GL_TEXTURE_2D, 0, (GLint)src_x, (GLint)src_y, 0, dst->id, GL_TEXTURE_2D, 0,
				   (GLint)dst_x, (GLint)dst_y, 0, (GLsizei)width, (GLsizei)height, 1);
	} else {
		settle_upload(dst);
		// Without image copies, the source is read through the read framebuffer into the
		// destination bound on the scratch unit.
		attach_for_reading(device, src);
		glActiveTexture(GL_TEXTURE0 + GS_MAX_TEXTURE_UNITS);
		glBindTexture(GL_TEXTURE_2D, dst->id);
		glCopyTexSubImage2D(GL_TEXTURE_2D, 0, (GLint)dst_x, (GLint)dst_y, (GLint)src_x, (GLint)src_y,
				    (GLsizei)width, (GLsizei)height);
		glBindTexture(GL_TEXTURE_2D, 0);
		glActiveTexture(GL_TEXTURE0);
		glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
	}
	check_gl(__func__);
}

// Straight into the target's storage: on a software renderer a copy costs a fraction of a draw of
// the same pixels.
bool device_copy_texture_to_viewport(gs_device *device, gs_texture *src)
{
	// Returns false without logging a reason when the copy does not apply. The viewport must have
	// exactly the source's size, since a copy cannot scale, and must lie inside the target. The
	// order of the tests matters: dst.storage is null until current_destination succeeds.
	const gs_rectangle &viewport = device->viewport;
	copy_destination dst = {};
	if (!src || src->type != GS_TEXTURE_2D || viewport.x < 0 || viewport.y < 0 ||
	    viewport.width != (int)src->width || viewport.height != (int)src->height ||
	    !current_destination(device, dst) || !same_storage(*src->info, *dst.storage) ||
	    (uint64_t)viewport.x + src->width > dst.width || (uint64_t)viewport.y + src->height > dst.height)
		return false;
	// Texture rows, like the presenter's image's, run top down, as the viewport's do.
	if (src->upload_pending) {
		// The whole picture is taken, so the default unpack layout fits and no skips are needed.
		write_region_from_buffer(dst.id, (uint32_t)viewport.x, (uint32_t)viewport.y, src->width, src->height,
					 src->upload_buffer, *src->info);
	} else if (device->copy_image) {
		glCopyImageSubData(src->id, GL_TEXTURE_2D, 0, 0, 0, 0, dst.id, GL_TEXTURE_2D, 0, viewport.x, viewport.y,
				   0, (GLsizei)src->width, (GLsizei)src->height, 1);
	} else {
		return false;
	}
	return check_gl(__func__);
}

void device_copy_texture(gs_device *device, gs_texture *dst, gs_texture *src)
{
	// Zero sizes stand for the whole source, which must fit into the destination. Null textures
	// are logged there.
	device_copy_texture_region(device, dst, 0, 0, src, 0, 0, 0, 0);
	// A two-plane texture is one picture: its chroma goes with it.
	if (src && dst && src->chroma_plane && dst->chroma_plane)
		device_copy_texture_region(device, dst->chroma_plane, 0, 0, src->chroma_plane, 0, 0, 0, 0);
}
