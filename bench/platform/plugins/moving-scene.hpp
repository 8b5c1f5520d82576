// The moving scene that the recording and idle benchmarks show: an "ffmpeg_source" looping a
// 1920x1080 30 fps H.264 file of a moving test picture (made with the ffmpeg program at set-up), a
// "text_ft2_source" and a "color_source" box; and the ffmpeg program as the baseline that decodes,
// overlays and encodes the same, with its CPU time.
#pragma once

#include "recording-run.hpp"

#include "bench/support/plugin-bench-core.hpp"

#include "graphics/vec2.h"
#include "vuk-scene.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace plugin_bench {

inline constexpr int moving_fps = 30;
inline constexpr const char *moving_text = "Moving scene";
// The box, placed where the text is not.
inline constexpr int box_x = 1400, box_y = 800, box_width = 400, box_height = 200;
inline constexpr uint32_t box_color = 0xffe02020;

// CPU seconds the finished children of the process spent, user and system.
inline double children_cpu_seconds()
{
	rusage usage = {};
	getrusage(RUSAGE_CHILDREN, &usage);
	return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
	       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the ffmpeg program with the arguments (quiet), returning the CPU seconds it took, or none
// when it failed or is missing. The arguments are fixed texts of this program and its own paths.
inline std::optional<double> run_ffmpeg(const std::string &arguments)
{
	// Nothing buffered is left for the child to write out a second time.
	std::fflush(nullptr);
	const double before = children_cpu_seconds();
	const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
	const int status = std::system(command.c_str());
	if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return std::nullopt;
	return children_cpu_seconds() - before;
}

// The source file: 20 s of ffmpeg's "testsrc2" at 1920x1080, 30 fps, H.264, made once a run.
inline std::optional<std::filesystem::path> moving_source_file()
{
	static std::optional<std::filesystem::path> made;
	if (made)
		return made;
	const std::filesystem::path file =
		std::filesystem::temp_directory_path() / ("vuk-bench-testsrc2-" + std::to_string(getpid()) + ".mp4");
	if (!run_ffmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=30 -t 20 -c:v libx264 -preset veryfast -g 60 "
			"-pix_fmt yuv420p " +
			file.string()))
		return std::nullopt;
	made = file;
	std::atexit([] {
		std::error_code ignored;
		std::filesystem::remove(*made, ignored);
	});
	return made;
}

// The pictures of a file that differ from the one before, as ffmpeg's "mpdecimate" counts them.
inline std::optional<long> distinct_pictures(const std::filesystem::path &file)
{
	const std::string command = "ffmpeg -nostdin -hide_banner -i " + file.string() +
				    " -an -vf mpdecimate -f framemd5 - 2>/dev/null | grep -vc '^#'";
	std::fflush(nullptr);
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe)
		return std::nullopt;
	long count = -1;
	if (std::fscanf(pipe, "%ld", &count) != 1)
		count = -1;
	pclose(pipe);
	return count >= 0 ? std::optional<long>(count) : std::nullopt;
}

// The distinct pictures of the file, which is removed.
inline std::optional<long> distinct_pictures_then_remove(const std::filesystem::path &file)
{
	const std::optional<long> distinct = distinct_pictures(file);
	std::error_code ignored;
	std::filesystem::remove(file, ignored);
	return distinct;
}

// The baselines' sound, an input after the picture's, as the recordings have it: the tone source's
// 1 kHz tone, or silence where the scene has no sound.
inline constexpr const char *baseline_tone_input = " -f lavfi -i sine=frequency=1000:sample_rate=48000 ";
inline constexpr const char *baseline_silence_input = " -f lavfi -i anullsrc=r=48000:cl=stereo ";

// The baselines' encoders: the recordings' x264 settings, and their stereo AAC at 160 kb/s.
inline constexpr const char *baseline_encoder_arguments =
	" -c:v libx264 -preset veryfast -b:v 6000k -maxrate 6000k -bufsize 6000k -x264-params filler=1 -g 60 "
	"-pix_fmt nv12 -c:a aac -b:a 160k -ac 2 ";

// The font the baseline's text is drawn with.
inline const char *baseline_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The same overlay for the ffmpeg program: the text at the text source's place, the box, and the
// scale to the output height when it is not the source's.
inline std::string baseline_filters(int output_height)
{
	char filters[512];
	std::snprintf(filters, sizeof(filters),
		      "drawtext=fontfile=%s:text='%s':x=100:y=100:fontsize=64:fontcolor=white,"
		      "drawbox=x=%d:y=%d:w=%d:h=%d:color=0x2020e0@1:t=fill%s",
		      baseline_font, moving_text, box_x, box_y, box_width, box_height,
		      output_height == 1080 ? "" : ",scale=-2:720:flags=bicubic");
	return filters;
}

// The scene on channel 0 with a tone on channel 1, or null when a type or the file is missing.
inline vuk_scene *build_moving_scene(started_core &core)
{
	const std::optional<std::filesystem::path> file = moving_source_file();
	if (!file)
		return nullptr;
	vuk_data *settings = vuk_data_create();
	vuk_data_set_bool(settings, "is_local_file", true);
	vuk_data_set_string(settings, "local_file", file->c_str());
	vuk_data_set_bool(settings, "looping", true);
	vuk_source *video = core.source("ffmpeg_source", "Video", settings);
	vuk_data_clear(settings);
	vuk_data_set_string(settings, "text", moving_text);
	vuk_source *text = core.source("text_ft2_source", "Text", settings);
	vuk_data_clear(settings);
	vuk_data_set_int(settings, "color", box_color);
	vuk_data_set_int(settings, "width", box_width);
	vuk_data_set_int(settings, "height", box_height);
	vuk_source *box = core.source("color_source", "Box", settings);
	vuk_data_release(settings);
	vuk_source *tone = core.source("tone_source", "Tone", nullptr);
	if (!video || !text || !box || !tone)
		return nullptr;
	vuk_scene *scene = vuk_scene_create("Moving scene");
	vuk_scene_add(scene, video);
	vec2 position;
	vec2_set(&position, 100.0f, 100.0f);
	vuk_sceneitem_set_pos(vuk_scene_add(scene, text), &position);
	vec2_set(&position, float(box_x), float(box_y));
	vuk_sceneitem_set_pos(vuk_scene_add(scene, box), &position);
	vuk_set_output_source(0, vuk_scene_get_source(scene));
	vuk_set_output_source(1, tone);
	return scene;
}

// The core started at 1080p30 (output at `output_height`) showing the moving scene, or the scene
// `build` makes; `scene` stays null, and the case is skipped, when something is missing.
struct moving_scene_program {
	moving_scene_program(benchmark::State &state, uint32_t output_height,
			     vuk_scene *(*build)(started_core &) = build_moving_scene)
	    : ovi(video_info(output_height)), core(ovi)
	{
		scene = core.ready ? build(core) : nullptr;
		if (!scene)
			state.SkipWithError("the core, the back-end, a source module or the ffmpeg program is missing");
	}
	~moving_scene_program()
	{
		vuk_set_output_source(0, nullptr);
		vuk_scene_release(scene);
	}
	moving_scene_program(const moving_scene_program &) = delete;
	moving_scene_program &operator=(const moving_scene_program &) = delete;

	static vuk_video_info video_info(uint32_t output_height)
	{
		vuk_video_info ovi = vuk_test::hd_to_720p_video_info("libvuk-opengl", VIDEO_FORMAT_NV12);
		ovi.output_width = output_height * 16 / 9;
		ovi.output_height = output_height;
		return ovi;
	}

	const pass_times times;
	const vuk_video_info ovi;
	started_core core;
	vuk_scene *scene = nullptr;
};

// What a recording of pictures that change at every frame is judged by.
struct moving_figures {
	double cpu_per_video_second = 0;
	double lagged_percent = 0;
	long distinct = -1;
	long source_distinct = 0;
};

// Records what the program shows for `seconds` into a temporary file named from `stem`, and judges
// it, with the figures set as the case's counters too; none when the recording failed.
inline std::optional<moving_figures> record_moving(benchmark::State &state, moving_scene_program &program,
						   unsigned seconds, const char *stem)
{
	const std::filesystem::path file =
		std::filesystem::temp_directory_path() / (stem + std::to_string(getpid()) + ".mp4");
	recording_figures figures;
	const bool done = record(state, program.core, program.ovi, 6000, seconds, figures, &file);
	const std::optional<long> distinct = distinct_pictures_then_remove(file);
	if (!done)
		return std::nullopt;
	moving_figures kept;
	kept.cpu_per_video_second = figures.cpu_seconds / figures.video_seconds;
	kept.lagged_percent = figures.video_frames ? 100.0 * figures.mix_lagged / figures.video_frames : 0.0;
	kept.distinct = distinct.value_or(-1);
	// Every frame of the source differs from the one before it.
	kept.source_distinct = long(figures.video_seconds * moving_fps + 0.5);
	state.counters["output_frames"] = figures.output_frames;
	state.counters["mix_lagged"] = figures.mix_lagged;
	state.counters["lagged_percent"] = kept.lagged_percent;
	state.counters["distinct_pictures"] = double(kept.distinct);
	state.counters["source_pictures"] = double(kept.source_distinct);
	state.counters["cpu_s_per_video_s"] = kept.cpu_per_video_second;
	return kept;
}

} // namespace plugin_bench
