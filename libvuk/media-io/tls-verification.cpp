// The TLS options of libavformat's opens, and the watch on its log that tells a refused certificate
// apart: its TLS layer reports every refusal as a plain I/O error.
#include "tls-verification.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <mutex>

namespace {

thread_local bool certificate_refused = false;

// The lines of the TLS layer's refusals, before their arguments.
constexpr const char *refusal_lines[] = {
	"Peer certificate failed verification",
	"Unable to verify peer certificate",
	"The certificate's owner does not match hostname",
};

void watch_log(void *context, int level, const char *format, va_list args)
{
	if (level <= AV_LOG_ERROR && format)
		for (const char *line : refusal_lines)
			if (std::strncmp(format, line, std::strlen(line)) == 0)
				certificate_refused = true;
	av_log_default_callback(context, level, format, args);
}

// libavformat's own opener, which every context starts with.
decltype(AVFormatContext::io_open) default_io_open = nullptr;

int verified_io_open(AVFormatContext *context, AVIOContext **io, const char *url, int flags, AVDictionary **options)
{
	AVDictionary *own = nullptr;
	AVDictionary **used = options ? options : &own;
	media_tls_require_verification(used);
	const int result = default_io_open(context, io, url, flags, used);
	av_dict_free(&own);
	return result;
}

} // namespace

void media_tls_require_verification(AVDictionary **options)
{
	static std::once_flag watching;
	std::call_once(watching, [] { av_log_set_callback(watch_log); });
	certificate_refused = false;
	// The TLS layer checks the host name whenever it verifies the chain.
	av_dict_set(options, "tls_verify", "1", 0);
	av_dict_set(options, "ca_file", MEDIA_TLS_SYSTEM_ROOTS, 0);
}

bool media_tls_certificate_refused(void)
{
	return certificate_refused;
}

void media_tls_verify_nested_opens(AVFormatContext *context)
{
	static const bool captured = [context] {
		default_io_open = context->io_open;
		return true;
	}();
	(void)captured;
	context->io_open = verified_io_open;
}
