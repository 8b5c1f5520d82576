/* Copies every packet of a recording into a new container chosen by the output's file name. */
#pragma once

#include "util/c99defs.h"

VUK_C_BEGIN

typedef struct media_remux_job media_remux_job_t;
/* Progress in percent; false asks the job to stop copying. */
typedef bool (*media_remux_progress_callback)(void *data, float percent);

/* False for a missing input, or an output that is the input itself under any spelling. */
EXPORT bool media_remux_job_create(media_remux_job_t **job, const char *in_filename, const char *out_filename);
EXPORT bool media_remux_job_process(media_remux_job_t *job, media_remux_progress_callback callback, void *data);
EXPORT void media_remux_job_destroy(media_remux_job_t *job);

VUK_C_END
