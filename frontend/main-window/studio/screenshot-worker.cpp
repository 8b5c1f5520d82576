// Rendering, reading back and writing one screenshot.
#include "main-window/studio/screenshot-worker.hpp"

#include "app/output-file-path.hpp"
#include "app/output-file-names.hpp"
#include "common/locale-string.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/config-file.h"
#include "libvuk/vuk-canvas.h"
#include "libvuk/vuk.h"
#include "main-window/vuk-basic.hpp"

#include <cstring>

// Captures one picture as a small state machine that owns itself. The constructor registers a tick
// callback; successive ticks render the target, copy it to a staging surface, then map that into
// memory and hand over to Save. Save picks the path on the job's own thread and starts a worker
// for WriteFile, which ends by asking for the job's deletion. The destructor joins the worker and
// reports the saved file.
ScreenshotObj::ScreenshotObj(VUKBasic *main_, vuk_source *source_) : main(main_)
{
	if (source_) {
		VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(source_);
		source = weak.Get();
	}
	vuk_add_tick_callback(ScreenshotTick, this);
}

ScreenshotObj::~ScreenshotObj()
{
	vuk_enter_graphics();
	gs_stagesurface_destroy(stagesurf);
	gs_texrender_destroy(texrender);
	vuk_leave_graphics();
	vuk_remove_tick_callback(ScreenshotTick, this);

	// The worker asks for deletion before it has returned, so it must be joined here; only then is
	// its result read. A job dropped before Save has no thread and reports nothing.
	if (thread.joinable()) {
		thread.join();
		if (cx && cy && written) {
			main->ShowStatusBarMessage(LocaleString("Basic.StatusBar.ScreenshotSavedTo").arg(path));
			main->lastScreenshot = path;
			main->OnEvent(VUK_FRONTEND_EVENT_SCREENSHOT_TAKEN);
		}
	}
}

void ScreenshotObj::ScreenshotTick(void *data, float)
{
	auto *job = static_cast<ScreenshotObj *>(data);
	if (job->stage == 3)
		return;

	vuk_enter_graphics();
	switch (job->stage) {
	case 0:
		job->Render();
		break;
	case 1:
		// Staging gets a tick of its own, so the copy has time to finish before Copy maps the
		// surface; mapping at once could stall the graphics thread.
		gs_stage_texture(job->stagesurf, gs_texrender_get_texture(job->texrender));
		break;
	case 2:
		job->Copy();
		// Called through Qt so that Save runs on the thread the job belongs to, not on this one.
		QMetaObject::invokeMethod(job, "Save");
		vuk_remove_tick_callback(ScreenshotTick, job);
		break;
	}
	// Counted inside the context: once it is left, the job may be deleted by the UI thread.
	job->stage++;
	vuk_leave_graphics();
}

void ScreenshotObj::Render()
{
	VUKSourceAutoRelease target = vuk_weak_source_get_source(source);
	// With no source given, or one that has since gone, the main texture is captured at canvas
	// size.
	if (target) {
		cx = vuk_source_get_width(target);
		cy = vuk_source_get_height(target);
	} else {
		vuk_video_info ovi = {};
		vuk_get_video_info(&ovi);
		cx = ovi.base_width;
		cy = ovi.base_height;
	}
	// An empty picture cannot be rendered, so the job ends here without reaching Save.
	if (!cx || !cy) {
		blog(LOG_WARNING, "Cannot screenshot, invalid target size");
		vuk_remove_tick_callback(ScreenshotTick, this);
		deleteLater();
		return;
	}

	gs_color_space space = target ? vuk_source_get_color_space(target, 0, nullptr) : GS_CS_SRGB;
	gs_color_format format = GS_RGBA;
	// High-dynamic-range spaces need half floats. The extended 709 space is rendered as scRGB, and
	// the rest falls back to 8-bit sRGB.
	if (space == GS_CS_SRGB_16F || space == GS_CS_709_SCRGB) {
		format = GS_RGBA16F;
	} else if (space == GS_CS_709_EXTENDED) {
		format = GS_RGBA16F;
		space = GS_CS_709_SCRGB;
	} else {
		space = GS_CS_SRGB;
	}

	texrender = gs_texrender_create(format, GS_ZS_NONE);
	stagesurf = gs_stagesurface_create(cx, cy, format);
	if (!gs_texrender_begin_with_color_space(texrender, cx, cy, space))
		return;

	const vec4 transparent = {};
	gs_clear(GS_CLEAR_COLOR, &transparent, 0.0f, 0);
	gs_ortho(0.0f, float(cx), 0.0f, float(cy), -100.0f, 100.0f);
	// The picture's alpha is copied as it is.
	gs_blend_state_push();
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
	if (target) {
		// Counts the source as shown while it is rendered, and the count is given back right
		// after.
		vuk_source_inc_showing(target);
		vuk_source_video_render(target);
		vuk_source_dec_showing(target);
	} else {
		vuk_render_main_texture();
	}
	gs_blend_state_pop();
	gs_texrender_end(texrender);
}

void ScreenshotObj::Copy()
{
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	if (!gs_stagesurface_map(stagesurf, &data, &linesize))
		return;
	if (gs_stagesurface_get_color_format(stagesurf) == GS_RGBA16F) {
		// Four channels of two bytes make 8 bytes a pixel, so 1920 pixels take 15360. Rows are
		// stepped by linesize, which may include padding, and are stored without it.
		const qsizetype rowBytes = qsizetype(cx) * 8;
		halfBytes.reserve(rowBytes * cy);
		for (uint32_t y = 0; y < cy; y++)
			halfBytes.append(reinterpret_cast<const char *>(data + size_t(y) * linesize), rowBytes);
	} else {
		image = QImage(int(cx), int(cy), QImage::Format_RGBX8888);
		// The two row strides can differ; the smaller one keeps the copy within both buffers.
		const size_t rowBytes = std::min(size_t(linesize), size_t(image.bytesPerLine()));
		for (uint32_t y = 0; y < cy; y++)
			memcpy(image.scanLine(int(y)), data + size_t(y) * linesize, rowBytes);
	}
	gs_stagesurface_unmap(stagesurf);
}

void ScreenshotObj::Save()
{
	config_t *config = main->Config();
	const char *mode = config_get_string(config, "Output", "Mode");
	const bool advanced = mode && strcmp(mode, "Advanced") == 0;
	const char *folder = nullptr;
	if (advanced) {
		const char *recType = config_get_string(config, "AdvOut", "RecType");
		const bool standard = recType && strcmp(recType, "Standard") == 0;
		// The advanced mode has two recording folders, chosen by the recording type; any other
		// output mode uses the simple one.
		folder = config_get_string(config, "AdvOut", standard ? "RecFilePath" : "FFFilePath");
	} else {
		folder = config_get_string(config, "SimpleOutput", "FilePath");
	}
	const char *formatting = config_get_string(config, "Output", "FilenameFormatting");
	const std::string format = GetFilenameFormatWithAffixes(formatting ? formatting : "", "Screenshot", "");
	const bool noSpace = config_get_bool(config, "SimpleOutput", "FileNameWithoutSpace");
	const bool overwrite = config_get_bool(config, "Output", "OverwriteIfExists");

	// halfBytes is filled only for half-float pictures, so it decides the extension here and the
	// writer in WriteFile.
	path = QString::fromStdString(GetOutputFilename(main, folder ? folder : "", halfBytes.isEmpty() ? "png" : "jxr",
							noSpace, overwrite, format.c_str()));
	// Started last, because the worker reads the path and picture without a lock.
	thread = std::thread([this] { WriteFile(); });
}

void ScreenshotObj::WriteFile()
{
	if (!path.isEmpty()) {
		if (halfBytes.isEmpty()) {
			// The image is null when the surface could not be mapped, and then nothing is written.
			written = !image.isNull() && image.save(path, "PNG");
			if (written)
				blog(LOG_INFO, "Saved screenshot to '%s'", path.toUtf8().constData());
		} else {
			SaveJxr();
		}
	}
	deleteLater();
}

// No JPEG XR encoder exists on this platform: high-dynamic-range pictures are refused.
void ScreenshotObj::SaveJxr()
{
	// The written flag stays false, so the destructor announces no file.
	blog(LOG_WARNING, "Cannot save screenshot '%s': JPEG XR is not supported on this platform",
	     path.toUtf8().constData());
}
