/* Shared small types of the core interface: object handles, weak references, kinds and the
 * version the core and its modules are built for. */
#pragma once

#include "util/c99defs.h"

#include <stdint.h>
#include <stddef.h>

VUK_C_BEGIN

/* 32.1.0: major in bits 24-31, minor in 16-23, patch in 0-15. */
#define LIBVUK_API_MAJOR_VER 32
#define LIBVUK_API_MINOR_VER 1
#define LIBVUK_API_PATCH_VER 0
#define MAKE_SEMANTIC_VERSION(major, minor, patch)                                                                     \
	((uint32_t)(major) << 24 | (uint32_t)(minor) << 16 | (uint32_t)(patch))
#define LIBVUK_API_VER MAKE_SEMANTIC_VERSION(LIBVUK_API_MAJOR_VER, LIBVUK_API_MINOR_VER, LIBVUK_API_PATCH_VER)

typedef struct vuk_context_data vuk_object;
typedef struct vuk_source vuk_source;
typedef struct vuk_output vuk_output;
typedef struct vuk_encoder vuk_encoder;
typedef struct vuk_service vuk_service;
typedef struct vuk_canvas vuk_canvas;
typedef struct vuk_scene vuk_scene;
typedef struct vuk_scene_item vuk_sceneitem;
typedef struct vuk_view vuk_view;
typedef struct vuk_display vuk_display;
typedef struct vuk_module vuk_module;

/* Every kind shares one control record; the names only say what it points at. */
typedef struct vuk_weak_ref vuk_weak_object;
typedef struct vuk_weak_ref vuk_weak_source;
typedef struct vuk_weak_ref vuk_weak_output;
typedef struct vuk_weak_ref vuk_weak_encoder;
typedef struct vuk_weak_ref vuk_weak_service;
typedef struct vuk_weak_ref vuk_weak_canvas;

enum vuk_obj_type {
	VUK_OBJ_TYPE_INVALID = 0,
	VUK_OBJ_TYPE_SOURCE = 1,
	VUK_OBJ_TYPE_OUTPUT = 2,
	VUK_OBJ_TYPE_ENCODER = 3,
	VUK_OBJ_TYPE_SERVICE = 4,
	VUK_OBJ_TYPE_CANVAS = 5,
};

enum vuk_task_type {
	VUK_TASK_UI = 0,
	VUK_TASK_GRAPHICS = 1,
	VUK_TASK_AUDIO = 2,
	VUK_TASK_DESTROY = 3,
};

typedef void (*vuk_task_t)(void *param);
typedef void (*vuk_task_handler_t)(vuk_task_t task, void *param, bool wait);

/* The video settings of a mix; the format, colour space, range and scale fields hold the values
 * of the media enumerations. */
struct vuk_video_info {
	const char *graphics_module;
	uint32_t fps_num;
	uint32_t fps_den;
	uint32_t base_width;
	uint32_t base_height;
	uint32_t output_width;
	uint32_t output_height;
	int32_t output_format;
	uint32_t adapter;
	bool gpu_conversion;
	int32_t colorspace;
	int32_t range;
	int32_t scale_type;
};

VUK_C_END
