// Strong and weak references on the shared control record, exported once per object kind.
#include "outputs/vuk-output-internal.hpp"
#include "encoders/vuk-encoder-internal.hpp"
#include "services/vuk-service-internal.hpp"
#include "vuk-source.h"

#include "util/bmem.h"

// The strong count is one less than the number of holders: 0 means one holder and -1 means the
// destroy has begun. With one holder, a get moves 0 to 1, the first release moves it back to 0,
// and the second reaches -1.
void *vuk_ref_get_strong(vuk_weak_ref *control)
{
	if (!control)
		return nullptr;
	int32_t count = control->strong.load();
	// Never from a negative count: once the destroy has begun, nobody gets the object back.
	while (count >= 0) {
		// A failed exchange loads the current value into count, so the loop tests the sign afresh
		// before trying again. A plain increment could lift -1 back to 0 and hand out an object
		// whose destroy is running.
		if (control->strong.compare_exchange_weak(count, count + 1))
			return control->object;
	}
	return nullptr;
}

// The count is raised without a test, so the caller must already hold something that keeps the
// control record allocated.
void vuk_ref_add_weak(vuk_weak_ref *control)
{
	if (control)
		control->weak.fetch_add(1);
}

void vuk_ref_release_weak(vuk_weak_ref *control)
{
	// Weak references are counted the same way, one below the number of holders. With the object's
	// own and one other, the count is 1: the first release leaves 0, the second finds 0 and frees
	// the record.
	if (control && control->weak.fetch_sub(1) == 0) {
		// The memory goes back through bfree, which runs no destructor, so it is called by hand
		// first.
		control->~vuk_weak_ref();
		bfree(control);
	}
}

bool vuk_ref_release_strong(vuk_weak_ref *control)
{
	// True tells the caller that it dropped the last strong reference and now has to run the
	// destroy. The control must not be null.
	return control->strong.fetch_sub(1) == 0;
}

namespace {

vuk_weak_ref *control_of(void *object)
{
	return object ? static_cast<vuk_context_data *>(object)->control : nullptr;
}

// This reads the control pointer out of the object, so the object must still be allocated. Code
// that cannot promise that has to hold a weak reference, whose get touches only the control
// record.
template <typename T> T *get_ref(T *object)
{
	return static_cast<T *>(vuk_ref_get_strong(control_of(object)));
}

template <typename T> vuk_weak_ref *get_weak(T *object)
{
	vuk_weak_ref *control = control_of(object);
	vuk_ref_add_weak(control);
	return control;
}

// Only addresses are compared and no reference is taken, so true does not mean the object is still
// alive. Two null pointers do not match.
bool references(vuk_weak_ref *weak, void *object)
{
	return weak && object && weak->object == object;
}

} // namespace

// The weak pointers pass to and from vuk_weak_ref without a cast in both directions, so each
// vuk_weak_ type named here has to be that same type under another name.
#define VUK_REFERENCE_FAMILY(kind, weak_kind)                                                                          \
	vuk_##kind *vuk_##kind##_get_ref(vuk_##kind *object)                                                           \
	{                                                                                                              \
		return get_ref(object);                                                                                \
	}                                                                                                              \
	vuk_weak_##kind *vuk_##kind##_get_weak_##weak_kind(vuk_##kind *object)                                         \
	{                                                                                                              \
		return get_weak(object);                                                                               \
	}                                                                                                              \
	void vuk_weak_##kind##_addref(vuk_weak_##kind *weak)                                                           \
	{                                                                                                              \
		vuk_ref_add_weak(weak);                                                                                \
	}                                                                                                              \
	void vuk_weak_##kind##_release(vuk_weak_##kind *weak)                                                          \
	{                                                                                                              \
		vuk_ref_release_weak(weak);                                                                            \
	}                                                                                                              \
	vuk_##kind *vuk_weak_##kind##_get_##weak_kind(vuk_weak_##kind *weak)                                           \
	{                                                                                                              \
		return static_cast<vuk_##kind *>(vuk_ref_get_strong(weak));                                            \
	}

VUK_REFERENCE_FAMILY(source, source)
VUK_REFERENCE_FAMILY(output, output)
VUK_REFERENCE_FAMILY(encoder, encoder)
VUK_REFERENCE_FAMILY(service, service)
VUK_REFERENCE_FAMILY(canvas, canvas)
VUK_REFERENCE_FAMILY(object, object)

bool vuk_weak_source_references_source(vuk_weak_source *weak, vuk_source *source)
{
	return references(weak, source);
}

bool vuk_weak_output_references_output(vuk_weak_output *weak, vuk_output *output)
{
	return references(weak, output);
}

bool vuk_weak_encoder_references_encoder(vuk_weak_encoder *weak, vuk_encoder *encoder)
{
	return references(weak, encoder);
}

bool vuk_weak_service_references_service(vuk_weak_service *weak, vuk_service *service)
{
	return references(weak, service);
}

bool vuk_weak_object_references_object(vuk_weak_object *weak, vuk_object *object)
{
	return references(weak, object);
}

// True means that a reference was given back, not that the object was destroyed. After shutdown
// the object is left untouched and only the warning is logged.
bool vuk_release_reference(void *object, const char *shut_down_warning)
{
	if (!object)
		return false;
	if (!vuk) {
		blog(LOG_WARNING, "%s", shut_down_warning);
		return false;
	}
	vuk_context_data *context = static_cast<vuk_context_data *>(object);
	// The control pointer is copied out first, since the object may be gone after its destroy
	// while the control is still needed to drop the object's own weak reference. That reference
	// keeps the record allocated during the destroy, even if all other weak holders let go
	// meanwhile.
	vuk_weak_ref *control = context->control;
	if (vuk_ref_release_strong(control)) {
		context->destroy(object);
		vuk_ref_release_weak(control);
	}
	return true;
}

void vuk_object_release(vuk_object *object)
{
	vuk_release_reference(object, "Tried to release an object when the VUK core is shut down!");
}

enum vuk_obj_type vuk_obj_get_type(void *object)
{
	return object ? static_cast<vuk_context_data *>(object)->type : VUK_OBJ_TYPE_INVALID;
}

const char *vuk_obj_get_id(void *object)
{
	if (!object)
		return nullptr;
	switch (vuk_obj_get_type(object)) {
	case VUK_OBJ_TYPE_SOURCE:
		return vuk_source_get_id(static_cast<vuk_source *>(object));
	case VUK_OBJ_TYPE_OUTPUT:
		return static_cast<vuk_output *>(object)->info.id;
	case VUK_OBJ_TYPE_ENCODER:
		return static_cast<vuk_encoder *>(object)->info.id;
	case VUK_OBJ_TYPE_SERVICE:
		return static_cast<vuk_service *>(object)->info.id;
	// Any type without a case above gives null, so a null id does not prove that the object was
	// null.
	default:
		return nullptr;
	}
}

bool vuk_obj_invalid(void *object)
{
	// An object that exists but has no data counts as invalid too.
	return !object || !static_cast<vuk_context_data *>(object)->data;
}

void *vuk_obj_get_data(void *object)
{
	return object ? static_cast<vuk_context_data *>(object)->data : nullptr;
}

bool vuk_obj_is_private(void *object)
{
	return object && static_cast<vuk_context_data *>(object)->is_private;
}
