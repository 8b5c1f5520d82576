/* The C interface of the MoQ client library: every object lives behind a 32-bit id, every entry
 * answers 0, a new id or a negative error code, and every task reports through one callback type. */
#ifndef MOQ_H
#define MOQ_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define MOQ_EXPORT __attribute__((visibility("default")))
#else
#define MOQ_EXPORT
#endif

/* The negative codes entries answer and callbacks carry; -12 is not used. */
typedef enum moq_error_code {
	MOQ_ERROR_CLOSED = -1,
	MOQ_ERROR_MOQ = -2,
	MOQ_ERROR_URL = -3,
	MOQ_ERROR_UTF8 = -4,
	MOQ_ERROR_CONNECT = -5,
	MOQ_ERROR_INVALID_POINTER = -6,
	MOQ_ERROR_INVALID_ID = -7,
	MOQ_ERROR_NOT_FOUND = -8,
	MOQ_ERROR_UNKNOWN_FORMAT = -9,
	MOQ_ERROR_INIT_FAILED = -10,
	MOQ_ERROR_DECODE_FAILED = -11,
	MOQ_ERROR_TIMESTAMP_OVERFLOW = -13,
	MOQ_ERROR_LEVEL = -14,
	MOQ_ERROR_INVALID_CODE = -15,
	MOQ_ERROR_PANIC = -16,
	MOQ_ERROR_OFFLINE = -17,
	MOQ_ERROR_VELK = -18,
	MOQ_ERROR_NO_INDEX = -19,
	MOQ_ERROR_NUL = -20,
} moq_error_code;

/* Called on the library's runtime thread with an id, a status or an end code. */
typedef void (*moq_callback)(void *user, int32_t value);

/* One video rendition of a catalog; every pointer stays valid until the catalog id is closed. */
typedef struct moq_video_config {
	const char *name;
	size_t name_len;
	const char *codec;
	size_t codec_len;
	const uint8_t *description; /* null when the catalog gives none */
	size_t description_len;
	const uint32_t *coded_width;  /* null when absent */
	const uint32_t *coded_height; /* null when absent */
} moq_video_config;

/* One contiguous piece of a frame's payload; data stays valid until the frame id is closed. */
typedef struct moq_chunk {
	const uint8_t *data;
	size_t size;
	uint64_t timestamp_us;
	bool keyframe;
} moq_chunk;

MOQ_EXPORT int32_t moq_log_level(const char *level, size_t level_len);

MOQ_EXPORT int32_t moq_origin_create(void);
MOQ_EXPORT int32_t moq_origin_close(int32_t origin);
MOQ_EXPORT int32_t moq_origin_publish(int32_t origin, const char *path, size_t path_len, int32_t broadcast);
MOQ_EXPORT int32_t moq_origin_consume(int32_t origin, const char *path, size_t path_len);
MOQ_EXPORT int32_t moq_consume_close(int32_t consume);

MOQ_EXPORT int32_t moq_broadcast_create(void);
MOQ_EXPORT int32_t moq_broadcast_close(int32_t broadcast);

MOQ_EXPORT int32_t moq_media_create(int32_t broadcast, const char *format, size_t format_len, const uint8_t *init,
				    size_t init_len);
MOQ_EXPORT int32_t moq_media_write(int32_t media, const uint8_t *data, size_t size, uint64_t timestamp_us);
MOQ_EXPORT int32_t moq_media_close(int32_t media);

MOQ_EXPORT int32_t moq_session_connect(const char *url, size_t url_len, int32_t publish_origin, int32_t consume_origin,
				       moq_callback on_status, void *user);
MOQ_EXPORT int32_t moq_session_close(int32_t session);

MOQ_EXPORT int32_t moq_consume_catalog(int32_t consume, moq_callback on_catalog, void *user);
MOQ_EXPORT int32_t moq_catalog_close(int32_t catalog);
MOQ_EXPORT int32_t moq_catalog_video_config(int32_t catalog, uint32_t index, moq_video_config *out);
MOQ_EXPORT int32_t moq_catalog_video_subscribe(int32_t catalog, uint32_t index, uint64_t max_latency_ms,
					       moq_callback on_frame, void *user);
MOQ_EXPORT int32_t moq_track_close(int32_t track);

MOQ_EXPORT int32_t moq_frame_chunk(int32_t frame, uint32_t index, moq_chunk *out);
MOQ_EXPORT int32_t moq_frame_close(int32_t frame);

#ifdef __cplusplus
}
#endif

#endif
