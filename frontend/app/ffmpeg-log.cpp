// FFmpeg's log callback: its messages, by the line, into the program's log.
#include "app/ffmpeg-log.hpp"

#include "libvuk/util/base.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <string>

namespace {

// FFmpeg writes a line in pieces, each piece from the thread that logs, so each thread gathers its own.
thread_local std::string pending_line;
thread_local int print_prefix = 1;

void log_ffmpeg_message(void *context, int level, const char *format, va_list args)
{
	const int programLevel = ProgramLogLevelOfFFmpeg(level);
	if (programLevel == 0)
		return;
	char piece[1024];
	av_log_format_line2(context, level, format, args, piece, sizeof(piece), &print_prefix);
	pending_line += piece;
	if (pending_line.empty() || pending_line.back() != '\n')
		return;
	pending_line.pop_back();
	if (!pending_line.empty())
		blog(programLevel, "%s", pending_line.c_str());
	pending_line.clear();
}

} // namespace

int ProgramLogLevelOfFFmpeg(int ffmpegLevel)
{
	if (ffmpegLevel > av_log_get_level() || ffmpegLevel > AV_LOG_DEBUG)
		return 0;
	if (ffmpegLevel <= AV_LOG_ERROR)
		return LOG_ERROR;
	if (ffmpegLevel <= AV_LOG_WARNING)
		return LOG_WARNING;
	if (ffmpegLevel <= AV_LOG_INFO)
		return LOG_INFO;
	return LOG_DEBUG;
}

void RouteFFmpegLogToProgramLog()
{
	av_log_set_callback(log_ffmpeg_message);
}
