/* The core's interface: start-up and shutdown, objects and their lists, tasks, modules, types,
 * canvases, views and displays. */
#pragma once

#include "vuk-defs.h"
#include "vuk-data.h"
#include "vuk-source.h"
#include "vuk-transition.h"
#include "vuk-output.h"
#include "vuk-encoder.h"
#include "vuk-service.h"
#include "util/profiler.h"
#include "util/signal.h"
#include "util/proc.h"
#include "util/text-lookup.h"
#include "graphics/graphics.h"

/* Gathers the core's C interface, so that including this one header also brings in those for
   sources, outputs, encoders, scenes, views and video. A program starts the core, checks the
   returned bool, works with objects through opaque pointers and shuts the core down at the end.
   The functions come in a few repeated shapes: lookups by name or uuid return a pointer, walks
   over objects call back with a param, and type lists are read by index. Callbacks are plain
   function pointers, so param is the way to give them state. */
VUK_C_BEGIN

/* ---- Start-up and shutdown ---- */

EXPORT bool vuk_startup(const char *locale, const char *module_config_path, profiler_name_store *store);
EXPORT void vuk_shutdown(void);
EXPORT bool vuk_initialized(void);
EXPORT uint32_t vuk_get_version(void);
EXPORT const char *vuk_get_version_string(void);
EXPORT const char *vuk_get_locale(void);
EXPORT void vuk_set_locale(const char *locale);
EXPORT profiler_name_store *vuk_get_profiler_name_store(void);

/* Has the shape of main's arguments. The getter returns it by value, which copies the argv pointer
   but not the strings, so every copy shares the same array. */
struct vuk_cmdline_args {
	int argc;
	char **argv;
};
EXPORT void vuk_set_cmdline_args(int argc, const char *const *argv);
EXPORT struct vuk_cmdline_args vuk_get_cmdline_args(void);

EXPORT char *vuk_find_data_file(const char *file);
EXPORT void vuk_add_data_path(const char *path);
EXPORT bool vuk_remove_data_path(const char *path);

EXPORT signal_handler *vuk_get_signal_handler(void);
EXPORT proc_handler *vuk_get_proc_handler(void);

/* ---- Objects of any kind ---- */

EXPORT enum vuk_obj_type vuk_obj_get_type(void *obj);
/* These take void pointers so that one function serves every kind of object; the price is that the
   compiler accepts any pointer here, and the caller must make sure it is a core object. */
EXPORT const char *vuk_obj_get_id(void *obj);
EXPORT bool vuk_obj_invalid(void *obj);
EXPORT void *vuk_obj_get_data(void *obj);
EXPORT bool vuk_obj_is_private(void *obj);

/* Gives back one strong reference. Each reference taken needs exactly one release, and the pointer
   must not be used after the caller's last one. */
EXPORT void vuk_object_release(vuk_object *object);
EXPORT vuk_object *vuk_object_get_ref(vuk_object *object);
/* A weak object does not keep its object alive. It suits back pointers and caches, where a strong
   reference would form a cycle or delay destruction. */
EXPORT vuk_weak_object *vuk_object_get_weak_object(vuk_object *object);
EXPORT void vuk_weak_object_addref(vuk_weak_object *weak);
EXPORT void vuk_weak_object_release(vuk_weak_object *weak);
/* The way from a weak object back to a usable one: test the result for null, since the object may
   be gone, and release it after use. */
EXPORT vuk_object *vuk_weak_object_get_object(vuk_weak_object *weak);
/* Answers with a bool only, so a caller that just wants to compare has no strong reference to
   release. */
EXPORT bool vuk_weak_object_references_object(vuk_weak_object *weak, vuk_object *object);

/* ---- Lookup and enumeration ---- */

EXPORT vuk_source *vuk_get_source_by_name(const char *name);
EXPORT vuk_source *vuk_get_source_by_uuid(const char *uuid);
EXPORT vuk_source *vuk_get_transition_by_name(const char *name);
EXPORT vuk_source *vuk_get_transition_by_uuid(const char *uuid);
EXPORT vuk_output *vuk_get_output_by_name(const char *name);
EXPORT vuk_encoder *vuk_get_encoder_by_name(const char *name);
EXPORT vuk_service *vuk_get_service_by_name(const char *name);
EXPORT vuk_canvas *vuk_get_canvas_by_name(const char *name);
EXPORT vuk_canvas *vuk_get_canvas_by_uuid(const char *uuid);
EXPORT vuk_canvas *vuk_get_main_canvas(void);

EXPORT void vuk_enum_sources(bool (*callback)(void *param, vuk_source *source), void *param);
EXPORT void vuk_enum_scenes(bool (*callback)(void *param, vuk_source *source), void *param);
EXPORT void vuk_enum_all_sources(bool (*callback)(void *param, vuk_source *source), void *param);
EXPORT void vuk_enum_outputs(bool (*callback)(void *param, vuk_output *output), void *param);
EXPORT void vuk_enum_encoders(bool (*callback)(void *param, vuk_encoder *encoder), void *param);
EXPORT void vuk_enum_services(bool (*callback)(void *param, vuk_service *service), void *param);
EXPORT void vuk_enum_canvases(bool (*callback)(void *param, vuk_canvas *canvas), void *param);
EXPORT void vuk_reset_source_uuids(void);

/* ---- Per-frame callbacks and private data ---- */

EXPORT void vuk_add_tick_callback(void (*tick)(void *param, float seconds), void *param);
/* Needs the same function and param as the add. Remove the callback before freeing what param
   points to, or a later frame would call it with a dead pointer. */
EXPORT void vuk_remove_tick_callback(void (*tick)(void *param, float seconds), void *param);
EXPORT void vuk_add_main_render_callback(void (*draw)(void *param, uint32_t cx, uint32_t cy), void *param);
EXPORT void vuk_remove_main_render_callback(void (*draw)(void *param, uint32_t cx, uint32_t cy), void *param);
/* Unlike the draw callback above, this one gets no size, so a callback that needs the dimensions
   has to find them through param or a getter. */
EXPORT void vuk_add_main_rendered_callback(void (*rendered)(void *param), void *param);
EXPORT void vuk_remove_main_rendered_callback(void (*rendered)(void *param), void *param);

EXPORT void vuk_set_private_data(vuk_data *settings);
EXPORT void vuk_apply_private_data(vuk_data *settings);
EXPORT vuk_data *vuk_get_private_data(void);

/* Must be paired with vuk_leave_graphics on the same thread and on every path out, early returns
   included. */
EXPORT void vuk_enter_graphics(void);
EXPORT void vuk_leave_graphics(void);
EXPORT vuk_source *vuk_get_output_source(uint32_t channel);
EXPORT void vuk_set_output_source(uint32_t channel, vuk_source *source);

/* ---- Tasks ---- */

EXPORT void vuk_set_ui_task_handler(vuk_task_handler_t handler);
EXPORT bool vuk_in_task_thread(enum vuk_task_type type);
/* Without wait the call can return before the task has run, so param must not point to the
   caller's stack; it has to live until the task is done with it. */
EXPORT void vuk_queue_task(enum vuk_task_type type, vuk_task_t task, void *param, bool wait);
EXPORT bool vuk_wait_for_destroy_queue(void);

/* ---- Types ---- */

EXPORT bool vuk_enum_source_types(size_t idx, const char **id);
EXPORT bool vuk_enum_input_types(size_t idx, const char **id);
/* Also gives the id without its version, the form that vuk_get_latest_input_type_id takes. */
EXPORT bool vuk_enum_input_types2(size_t idx, const char **id, const char **unversioned_id);
EXPORT const char *vuk_get_latest_input_type_id(const char *unversioned_id);
EXPORT bool vuk_enum_filter_types(size_t idx, const char **id);
EXPORT bool vuk_enum_transition_types(size_t idx, const char **id);
EXPORT bool vuk_enum_output_types(size_t idx, const char **id);
EXPORT bool vuk_enum_encoder_types(size_t idx, const char **id);
EXPORT bool vuk_enum_service_types(size_t idx, const char **id);
EXPORT bool vuk_is_output_protocol_registered(const char *protocol);
EXPORT bool vuk_enum_output_protocols(size_t idx, const char **protocol);

/* The block closes before the remaining includes because headers such as vuk-view.h and
   vuk-video.h open and close one of their own. */
VUK_C_END

#include "vuk-modules.h"
#include "vuk-canvas.h"
#include "vuk-view.h"
#include "vuk-missing-files.h"
#include "vuk-video.h"
#include "vuk-scene.h"
