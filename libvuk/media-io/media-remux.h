/* Copies every packet of a recording into a new container, chosen by the output's file name or
 * named by the caller. */
#pragma once

#include "util/c99defs.h"

VUK_C_BEGIN

typedef struct media_remux_job media_remux_job_t;
/* Progress in percent; false asks the job to stop copying. */
typedef bool (*media_remux_progress_callback)(void *data, float percent);

/* False for a missing input, or an output that is the input itself under any spelling. */
EXPORT bool media_remux_job_create(media_remux_job_t **job, const char *in_filename, const char *out_filename);
/* What a caller other than the remux dialog may ask of the copy; zeroed, it is the plain job. */
struct media_remux_options {
	/* The container, for an output whose name says none; NULL chooses by the file name. */
	const char *format_name;
	/* The muxer's options as "key=value" words parted by spaces, such as "movflags=faststart". */
	const char *muxer_settings;
	/* A packet the muxer refuses fails the job, where the plain job leaves it out and goes on. */
	bool keep_every_packet;
};

EXPORT bool media_remux_job_create_with_options(media_remux_job_t **job, const char *in_filename,
						const char *out_filename, const struct media_remux_options *options);
EXPORT bool media_remux_job_process(media_remux_job_t *job, media_remux_progress_callback callback, void *data);
EXPORT void media_remux_job_destroy(media_remux_job_t *job);

VUK_C_END
