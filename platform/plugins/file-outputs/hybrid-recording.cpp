// Hybrid MP4 and MOV recordings: the fragmenting muxer settings, and the rewrite that turns a
// finished fragmented file into an ordinary one in its place.
#include "hybrid-recording.hpp"

#include "support/media-file-writer.hpp"

#include "libvuk/media-io/media-remux.h"
#include "libvuk/util/base.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

// A fragment ends at every keyframe and two seconds after it began at the latest: a long keyframe
// interval loses little, and the usual two-second one keeps fragments starting at keyframes. The
// moov is held back until the first fragment so that it knows each track's start.
constexpr const char *fragment_settings =
	"movflags=frag_keyframe+empty_moov+delay_moov+default_base_moof frag_duration=2000000";

// One index, at the front, and not a packet fewer: a short copy must not replace the recording.
bool copy_as_ordinary_file(const std::string &path, const std::string &temporary, const char *format_name)
{
	const media_remux_options options = {format_name, "movflags=faststart", true};
	media_remux_job_t *job = nullptr;
	bool copied = media_remux_job_create_with_options(&job, path.c_str(), temporary.c_str(), &options);
	if (copied)
		copied = media_remux_job_process(job, nullptr, nullptr);
	media_remux_job_destroy(job);
	return copied;
}

// The rename may only replace the recording once the copy's bytes are on the disk; 0 or an errno.
int sync_to_disk(const std::string &path)
{
	const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (descriptor < 0)
		return errno;
	const int result = ::fsync(descriptor) == 0 ? 0 : errno;
	::close(descriptor);
	return result;
}

} // namespace

bool muxer_settings_choose_movflags(const std::string &custom)
{
	AVDictionary *options = parse_option_words(custom);
	const bool chosen = av_dict_get(options, "movflags", nullptr, 0) != nullptr;
	av_dict_free(&options);
	return chosen;
}

std::string fragmented_muxer_settings(const std::string &custom)
{
	std::string settings = fragment_settings;
	if (!custom.empty())
		settings.append(" ").append(custom);
	return settings;
}

bool rewrite_as_ordinary_file(const std::string &path, const char *format_name)
{
	const std::string temporary = path + ".rewrite";
	std::string failure;
	if (!copy_as_ordinary_file(path, temporary, format_name))
		failure = "the stream copy failed";
	else if (const int error = sync_to_disk(temporary))
		failure = std::generic_category().message(error);
	else if (::rename(temporary.c_str(), path.c_str()) != 0)
		failure = std::generic_category().message(errno);
	if (!failure.empty()) {
		// unlink, not remove: whatever stands in the way may be a folder that is not ours.
		::unlink(temporary.c_str());
		blog(LOG_WARNING, "Could not rewrite '%s' as an ordinary file, it stays fragmented: %s", path.c_str(),
		     failure.c_str());
		return false;
	}
	blog(LOG_INFO, "Rewrote '%s' as an ordinary file", path.c_str());
	return true;
}
