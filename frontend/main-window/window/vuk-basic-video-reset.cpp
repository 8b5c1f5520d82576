// The core's video pipeline rebuilt from the active profile's video settings.
#include "main-window/vuk-basic.hpp"

#include "libvuk/media-io/media-formats.h"
#include "libvuk/util/base.h"
#include "libvuk/util/dstr.h"
#include "libvuk/util/profiler.h"
#include "libvuk/vuk-video.h"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/collections/scene-collection.hpp"
#include "main-window/outputs/vuk-basic-stats.hpp"

#include "ui_VUKBasic.h"

#include <cstring>
#include <stdexcept>

namespace {

// One row of the tables that code_of searches, pairing the text stored in the profile with the
// core's enum value.
struct NamedCode {
	const char *name;
	int32_t code;
};

// Turns a stored setting into an enum value by a linear search, first match winning. A missing or
// unknown name gives the fallback instead of an error, so "nv12" finds NV12 when case is ignored,
// while "2100pq" in the case-sensitive colour space table ends as sRGB.
int32_t code_of(const char *name, std::initializer_list<NamedCode> table, int32_t otherwise, bool ignore_case)
{
	if (!name)
		return otherwise;
	for (const NamedCode &entry : table)
		if ((ignore_case ? astrcmpi(name, entry.name) : strcmp(name, entry.name)) == 0)
			return entry.code;
	return otherwise;
}

// The only back-end on this platform: a stored Direct3D choice runs on OpenGL.
const char *graphics_module_for(const char *renderer)
{
	// The stored choice is only logged, not rewritten, so the message returns with each reset
	// while the setting stays.
	if (renderer && astrcmpi(renderer, "Direct3D 11") == 0)
		blog(LOG_INFO, "Renderer 'Direct3D 11' is not available here: using OpenGL");
	return "libvuk-opengl";
}

} // namespace

// Gives the frame rate as a fraction. FPSType 1 takes a whole number over 1, type 2 takes the
// stored numerator and denominator as they are, and other values look up a common rate by name.
void VUKBasic::GetConfigFPS(uint32_t &num, uint32_t &den) const
{
	config_t *config = Config();
	switch (config_get_uint(config, "Video", "FPSType")) {
	case 1:
		num = uint32_t(config_get_uint(config, "Video", "FPSInt"));
		den = 1;
		return;
	case 2:
		num = uint32_t(config_get_uint(config, "Video", "FPSNum"));
		den = uint32_t(config_get_uint(config, "Video", "FPSDen"));
		return;
	default:
		break;
	}
	struct CommonRate {
		const char *name;
		uint32_t num;
		uint32_t den;
	};
	static const CommonRate rates[] = {
		{"10", 10, 1}, {"20", 20, 1},     {"24 NTSC", 24000, 1001}, {"25 PAL", 25, 1}, {"29.97", 30000, 1001},
		{"48", 48, 1}, {"50 PAL", 50, 1}, {"59.94", 60000, 1001},   {"60", 60, 1},
	};
	const char *common = config_get_string(config, "Video", "FPSCommon");
	// Set before the search, so a null or unlisted name leaves 30/1. The plain "30" relies on this
	// too, as it has no row, whereas "59.94" becomes 60000/1001.
	num = 30;
	den = 1;
	for (const CommonRate &rate : rates) {
		if (common && strcmp(common, rate.name) == 0) {
			num = rate.num;
			den = rate.den;
		}
	}
}

// Migrate for an absolute collection; Remigrate once the base size differs from the size the
// collection was migrated at.
bool VUKBasic::RemigrationOffered(uint32_t baseWidth, uint32_t baseHeight)
{
	// With no collections loaded there is no current one to ask about.
	if (sceneCollectionCache.empty())
		return false;
	try {
		const VUKSceneCollection &current = GetCurrentSceneCollection();
		if (current.coordinateMode == CollectionCoordinateMode::Absolute)
			return true;
		// A zero migration size means none was recorded, so nothing is offered. A collection
		// migrated at 1920x1080 is offered again at a base of 2560x1440, but not at 1920x1080.
		return current.migrationWidth != 0.0 && current.migrationHeight != 0.0 &&
		       (current.migrationWidth != double(baseWidth) || current.migrationHeight != double(baseHeight));
	} catch (const std::invalid_argument &) {
		return false;
	}
}

// Returns the core's code, 0 for success. The preview, the signals and the statistics follow only
// on success, so after a failure they still match the former sizes.
int VUKBasic::ResetVideo()
{
	// Refused before anything is read or written, and before the profiler scope opens, so this
	// early return leaves no scope unclosed.
	if (outputHandler && outputHandler->Active())
		return VUK_VIDEO_CURRENTLY_ACTIVE;

	profile_start("VUKBasic::ResetVideo");
	config_t *config = Config();
	vuk_video_info ovi = {};
	GetConfigFPS(ovi.fps_num, ovi.fps_den);
	const char *format = config_get_string(config, "Video", "ColorFormat");
	const char *space = config_get_string(config, "Video", "ColorSpace");
	const char *range = config_get_string(config, "Video", "ColorRange");
	ovi.graphics_module = graphics_module_for(config_get_string(App()->GetAppConfig(), "Video", "Renderer"));
	ovi.base_width = uint32_t(config_get_uint(config, "Video", "BaseCX"));
	ovi.base_height = uint32_t(config_get_uint(config, "Video", "BaseCY"));
	ovi.output_width = uint32_t(config_get_uint(config, "Video", "OutputCX"));
	ovi.output_height = uint32_t(config_get_uint(config, "Video", "OutputCY"));
	ovi.output_format = code_of(format,
				    {{"I420", VIDEO_FORMAT_I420},
				     {"NV12", VIDEO_FORMAT_NV12},
				     {"I444", VIDEO_FORMAT_I444},
				     {"I010", VIDEO_FORMAT_I010},
				     {"P010", VIDEO_FORMAT_P010},
				     {"P216", VIDEO_FORMAT_P216},
				     {"P416", VIDEO_FORMAT_P416}},
				    VIDEO_FORMAT_BGRA, true);
	ovi.colorspace = code_of(space,
				 {{"601", VIDEO_CS_601},
				  {"709", VIDEO_CS_709},
				  {"2100PQ", VIDEO_CS_2100_PQ},
				  {"2100HLG", VIDEO_CS_2100_HLG}},
				 VIDEO_CS_SRGB, false);
	ovi.range = code_of(range, {{"Full", VIDEO_RANGE_FULL}}, VIDEO_RANGE_PARTIAL, true);
	ovi.adapter = uint32_t(config_get_uint(App()->GetUserConfig(), "Video", "AdapterIdx"));
	ovi.gpu_conversion = true;
	// Bicubic has no row of its own: it is the fallback, and any unknown scale name also ends
	// there.
	ovi.scale_type =
		code_of(config_get_string(config, "Video", "ScaleType"),
			{{"bilinear", VUK_SCALE_BILINEAR}, {"lanczos", VUK_SCALE_LANCZOS}, {"area", VUK_SCALE_AREA}},
			VUK_SCALE_BICUBIC, true);

	// A size below 32 in either direction, including 0 for an unset value, replaces both, and the
	// correction goes back into the profile so that other readers see the size really used.
	if (ovi.base_width < 32 || ovi.base_height < 32) {
		ovi.base_width = 1920;
		ovi.base_height = 1080;
		config_set_uint(config, "Video", "BaseCX", 1920);
		config_set_uint(config, "Video", "BaseCY", 1080);
	}
	// Must follow the base correction, because it copies the base size. With 0x0 stored for both,
	// base and output become 1920x1080. An output of 16x720 is replaced as a pair, which keeps the
	// base's proportions.
	if (ovi.output_width < 32 || ovi.output_height < 32) {
		ovi.output_width = ovi.base_width;
		ovi.output_height = ovi.base_height;
		config_set_uint(config, "Video", "OutputCX", ovi.base_width);
		config_set_uint(config, "Video", "OutputCY", ovi.base_height);
	}

	const int rc = vuk_reset_video(&ovi);
	// The core can refuse as well, even when the handler reported no active output.
	if (rc == VUK_VIDEO_CURRENTLY_ACTIVE) {
		blog(LOG_WARNING, "Tried to reset when already active");
	} else if (rc == 0) {
		ResizePreview(ovi.base_width, ovi.base_height);
		if (program)
			ResizeProgram(ovi.base_width, ovi.base_height);
		// Applied after each successful reset, with the levels taken from the profile again.
		vuk_set_video_levels(float(config_get_uint(config, "Video", "SdrWhiteLevel")),
				     float(config_get_uint(config, "Video", "HdrNominalPeakLevel")));
		ui->actionRemigrateSceneCollection->setEnabled(RemigrationOffered(ovi.base_width, ovi.base_height));
		// The preview's scaling list is connected to both signals in WirePreviewScaling and
		// follows the new sizes through them.
		emit CanvasResized(ovi.base_width, ovi.base_height);
		emit OutputResized(ovi.output_width, ovi.output_height);
		VUKBasicStats::InitializeValues();
	}
	profile_end("VUKBasic::ResetVideo");
	return rc;
}
