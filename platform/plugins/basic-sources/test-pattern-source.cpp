// "test_pattern_source": a thread of its own pushes frames of 75 % colour bars in the chosen
// format, colour space and range at the set frame rate, dated on the core's clock.
#include "basic-sources.hpp"
#include "color-bars.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"
#include "libvuk/vuk-source-frame.h"
#include "libvuk/util/platform.h"
#include "libvuk/util/threading.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Draws the bars once per settings change and then sends the same picture again and again from a
// worker thread. Updates leave the new settings and a changed flag under the mutex and wake the
// thread, which copies them, redraws and restarts its clock. Stopping goes through the same mutex
// and condition variable. The picture and the frame counter belong to the thread alone, so they
// need no lock.
struct pattern_settings {
	video_format format = VIDEO_FORMAT_NV12;
	uint32_t width = 0;
	uint32_t height = 0;
	uint32_t fps_num = 30;
	uint32_t fps_den = 1;
	video_colorspace colorspace = VIDEO_CS_709;
	video_range_type range = VIDEO_RANGE_PARTIAL;
};

struct test_pattern_source {
	vuk_source *source;
	std::mutex mutex;
	std::condition_variable wake;
	bool stopping = false;
	pattern_settings settings;
	// Starts true so that the thread's first turn takes the settings and draws a picture.
	bool changed = true;
	std::thread thread;
};

pattern_settings read_settings(vuk_data *data)
{
	pattern_settings settings;
	settings.format = static_cast<video_format>(vuk_data_get_int(data, "format"));
	settings.width = static_cast<uint32_t>(vuk_data_get_int(data, "width"));
	settings.height = static_cast<uint32_t>(vuk_data_get_int(data, "height"));
	settings.fps_num = static_cast<uint32_t>(vuk_data_get_int(data, "fps_num"));
	settings.fps_den = static_cast<uint32_t>(vuk_data_get_int(data, "fps_den"));
	settings.colorspace = static_cast<video_colorspace>(vuk_data_get_int(data, "colorspace"));
	settings.range = static_cast<video_range_type>(vuk_data_get_int(data, "range"));
	// The numerator divides in the timestamp formula, and a zero denominator would date every
	// frame at the start. If either is 0 both are replaced, so 0/1001 becomes 30/1.
	if (!settings.fps_num || !settings.fps_den) {
		settings.fps_num = 30;
		settings.fps_den = 1;
	}
	return settings;
}

vuk_source_frame2 frame_of(const color_bars_picture &picture, const pattern_settings &settings)
{
	vuk_source_frame2 frame = {};
	for (size_t plane = 0; plane < MAX_AV_PLANES; plane++) {
		// The frame borrows the picture's memory, so the picture must stay unchanged while the
		// frame is in use. The cast is there because the frame's pointers are not const.
		frame.data[plane] = const_cast<uint8_t *>(picture.planes[plane].data());
		frame.linesize[plane] = picture.linesize[plane];
	}
	frame.width = settings.width;
	frame.height = settings.height;
	frame.format = settings.format;
	// RGB pictures are drawn at full range; only R10l packs limited codes.
	const bool ranged = format_is_yuv(settings.format) || settings.format == VIDEO_FORMAT_R10L;
	frame.range = ranged && settings.range != VIDEO_RANGE_FULL ? VIDEO_RANGE_PARTIAL : VIDEO_RANGE_FULL;
	// Uses the range settled just above rather than the raw setting, so matrix and limits match
	// the codes that were drawn.
	video_format_get_parameters_for_format(settings.colorspace, frame.range, settings.format, frame.color_matrix,
					       frame.color_range_min, frame.color_range_max);
	// Other colour spaces keep the zero value from the initialiser.
	if (settings.colorspace == VIDEO_CS_2100_PQ)
		frame.trc = VIDEO_TRC_PQ;
	else if (settings.colorspace == VIDEO_CS_2100_HLG)
		frame.trc = VIDEO_TRC_HLG;
	return frame;
}

void pattern_thread(test_pattern_source *context)
{
	os_set_thread_name("test pattern source");
	color_bars_picture picture;
	pattern_settings settings;
	bool drawable = false;
	uint64_t frame_number = 0;
	uint64_t start = os_gettime_ns();
	for (;;) {
		{
			std::unique_lock lock(context->mutex);
			if (context->stopping)
				return;
			if (context->changed) {
				settings = context->settings;
				// Cleared before the lock is released: an update that comes in during the drawing
				// sets it again, and the next turn picks it up.
				context->changed = false;
				// Drawing can take long for a large picture, so it runs unlocked and neither
				// update nor destroy has to wait for it.
				lock.unlock();
				drawable = draw_color_bars(picture, settings.format, settings.width, settings.height,
							   settings.colorspace, settings.range);
				// Frame numbers only make sense at one rate, so a change starts counting afresh.
				// The start is taken after the drawing, so the time spent on it does not leave the
				// first frames late.
				frame_number = 0;
				start = os_gettime_ns();
			}
		}
		// Computed from the start and not by adding a rounded interval, so errors do not pile up.
		// At 30/1, frame 1 falls 33,333,333 ns after the start and frame 3 exactly 100,000,000 ns.
		const uint64_t timestamp = start + frame_number * 1000000000ULL * settings.fps_den / settings.fps_num;
		// A format that could not be drawn sends nothing, but the loop keeps its pace and waits
		// for the next change.
		if (drawable) {
			vuk_source_frame2 frame = frame_of(picture, settings);
			frame.timestamp = timestamp;
			vuk_source_output_video2(context->source, &frame);
		}
		frame_number++;
		const uint64_t next = start + frame_number * 1000000000ULL * settings.fps_den / settings.fps_num;
		std::unique_lock lock(context->mutex);
		const uint64_t now = os_gettime_ns();
		// A thread that is behind does not wait, and catches up while its timestamps stay on the
		// even grid. The predicate covers a change made before the wait began, whose notification
		// would otherwise be missed.
		if (next > now)
			context->wake.wait_for(lock, std::chrono::nanoseconds(next - now),
					       [context] { return context->stopping || context->changed; });
	}
}

void test_pattern_update(void *data, vuk_data *settings)
{
	test_pattern_source *context = static_cast<test_pattern_source *>(data);
	std::lock_guard lock(context->mutex);
	// The whole struct is replaced under the lock, so the thread cannot copy a mix of old and new
	// values.
	context->settings = read_settings(settings);
	context->changed = true;
	context->wake.notify_all();
}

void *test_pattern_create(vuk_data *settings, vuk_source *source)
{
	test_pattern_source *context = new test_pattern_source;
	context->source = source;
	context->settings = read_settings(settings);
	// Started last, because the thread reads the source and the settings at once. Until then no
	// other thread knows the context, so the lines above need no lock.
	context->thread = std::thread(pattern_thread, context);
	return context;
}

void test_pattern_destroy(void *data)
{
	test_pattern_source *context = static_cast<test_pattern_source *>(data);
	{
		// The inner scope releases the lock before the join. Held any longer, it would keep the
		// thread from waking to see the flag, and the join would not return.
		std::lock_guard lock(context->mutex);
		context->stopping = true;
		context->wake.notify_all();
	}
	context->thread.join();
	// Only after the join is the context no longer in use by the thread.
	delete context;
}

void test_pattern_defaults(vuk_data *settings)
{
	vuk_data_set_default_int(settings, "format", VIDEO_FORMAT_NV12);
	vuk_data_set_default_int(settings, "width", 1280);
	vuk_data_set_default_int(settings, "height", 720);
	vuk_data_set_default_int(settings, "fps_num", 30);
	vuk_data_set_default_int(settings, "fps_den", 1);
	vuk_data_set_default_int(settings, "colorspace", VIDEO_CS_709);
	vuk_data_set_default_int(settings, "range", VIDEO_RANGE_PARTIAL);
}

vuk_properties *test_pattern_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_property *format = vuk_properties_add_list(props, "format", plugin_text("TestPattern.Format"),
						       VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
	const video_format formats[] = {VIDEO_FORMAT_NV12, VIDEO_FORMAT_I420, VIDEO_FORMAT_I422, VIDEO_FORMAT_I444,
					VIDEO_FORMAT_YUY2, VIDEO_FORMAT_UYVY, VIDEO_FORMAT_YVYU, VIDEO_FORMAT_BGRA,
					VIDEO_FORMAT_BGRX, VIDEO_FORMAT_RGBA, VIDEO_FORMAT_BGR3, VIDEO_FORMAT_Y800,
					VIDEO_FORMAT_I010, VIDEO_FORMAT_P010, VIDEO_FORMAT_I210, VIDEO_FORMAT_I412,
					VIDEO_FORMAT_P216, VIDEO_FORMAT_P416, VIDEO_FORMAT_V210, VIDEO_FORMAT_R10L};
	// The list stores the enum's own number, which reading the settings casts straight back.
	for (video_format value : formats)
		vuk_property_list_add_int(format, get_video_format_name(value), value);
	// A minimum and step of 2 keep the size even, which fits formats that share chroma between
	// neighbouring pixels.
	vuk_properties_add_int(props, "width", plugin_text("TestPattern.Width"), 2, 8192, 2);
	vuk_properties_add_int(props, "height", plugin_text("TestPattern.Height"), 2, 8192, 2);
	vuk_properties_add_int(props, "fps_num", plugin_text("TestPattern.FpsNum"), 1, 240000, 1);
	vuk_properties_add_int(props, "fps_den", plugin_text("TestPattern.FpsDen"), 1, 1001000, 1);
	vuk_property *colorspace = vuk_properties_add_list(props, "colorspace", plugin_text("TestPattern.ColorSpace"),
							   VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
	const video_colorspace spaces[] = {VIDEO_CS_601, VIDEO_CS_709, VIDEO_CS_SRGB, VIDEO_CS_2100_PQ,
					   VIDEO_CS_2100_HLG};
	for (video_colorspace value : spaces)
		vuk_property_list_add_int(colorspace, get_video_colorspace_name(value), value);
	vuk_property *range = vuk_properties_add_list(props, "range", plugin_text("TestPattern.Range"),
						      VUK_LIST_TYPE_LIST, VUK_LIST_FORMAT_INT);
	vuk_property_list_add_int(range, plugin_text("TestPattern.Range.Partial"), VIDEO_RANGE_PARTIAL);
	vuk_property_list_add_int(range, plugin_text("TestPattern.Range.Full"), VIDEO_RANGE_FULL);
	return props;
}

} // namespace

void register_test_pattern_source()
{
	vuk_source_info info = {};
	info.id = "test_pattern_source";
	info.type = VUK_SOURCE_TYPE_INPUT;
	// An asynchronous source pushes its frames, so it registers neither a render nor a size
	// callback.
	info.output_flags = VUK_SOURCE_ASYNC_VIDEO;
	info.get_name = [](void *) { return plugin_text("TestPattern"); };
	info.create = test_pattern_create;
	info.destroy = test_pattern_destroy;
	info.update = test_pattern_update;
	info.get_defaults = test_pattern_defaults;
	info.get_properties = test_pattern_properties;
	vuk_register_source(&info);
}
