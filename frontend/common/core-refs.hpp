// Holders of one core reference each: the currency in which the front end keeps core objects and
// passes them through queued calls.
#pragma once

#include "libvuk/vuk-canvas.h"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-encoder.h"
#include "libvuk/vuk-output.h"
#include "libvuk/vuk-scene.h"
#include "libvuk/vuk-service.h"
#include "libvuk/vuk-source.h"

#include <QDataStream>
#include <QDebug>
#include <QMetaType>

#include <type_traits>

// Over an add-reference call that cannot fail.
template <typename T, void addref(T *), void release(T *)> class VUKRef {
      public:
	VUKRef() = default;
	VUKRef(T *handle) : value(handle) { addref(value); }
	VUKRef(const VUKRef &other) : VUKRef(other.value) {}
	// Takes its own reference: the moved-from holder keeps its one until it goes.
	VUKRef(VUKRef &&other) : VUKRef(other.value) {}
	~VUKRef() { release(value); }

	VUKRef &operator=(T *handle)
	{
		addref(handle);
		release(value);
		value = handle;
		return *this;
	}
	VUKRef &operator=(const VUKRef &other) { return *this = other.value; }
	VUKRef &operator=(VUKRef &&other)
	{
		if (this != &other) {
			release(value);
			value = other.value;
			other.value = nullptr;
		}
		return *this;
	}

	operator T *() const { return value; }
	T *Get() const { return value; }
	bool operator==(T *handle) const { return value == handle; }

      private:
	T *value = nullptr;
};

// Over a get-reference call that answers null for an object already being destroyed.
template <typename T, T *getref(T *), void release(T *)> class VUKSafeRef {
      public:
	VUKSafeRef() = default;
	VUKSafeRef(T *handle) : value(getref(handle)) {}
	VUKSafeRef(const VUKSafeRef &other) : VUKSafeRef(other.value) {}
	VUKSafeRef(VUKSafeRef &&other) : VUKSafeRef(other.value) {}
	~VUKSafeRef() { release(value); }

	VUKSafeRef &operator=(T *handle)
	{
		T *taken = getref(handle);
		release(value);
		value = taken;
		return *this;
	}
	VUKSafeRef &operator=(const VUKSafeRef &other) { return *this = other.value; }
	VUKSafeRef &operator=(VUKSafeRef &&other) { return *this = other.value; }

	operator T *() const { return value; }
	T *Get() const { return value; }
	bool operator==(T *handle) const { return value == handle; }

      private:
	T *value = nullptr;
};

// Adopts a reference the caller already owns (a create call, a look-up) and gives it back once.
template <typename T, void release(T *)> class VUKOwnedRef {
      public:
	VUKOwnedRef() = default;
	VUKOwnedRef(T *handle) : value(handle) {}
	VUKOwnedRef(VUKOwnedRef &&other) noexcept : value(other.value) { other.value = nullptr; }
	VUKOwnedRef(const VUKOwnedRef &) = delete;
	VUKOwnedRef &operator=(const VUKOwnedRef &) = delete;
	VUKOwnedRef &operator=(VUKOwnedRef &&other) noexcept
	{
		if (this != &other) {
			release(value);
			value = other.value;
			other.value = nullptr;
		}
		return *this;
	}
	~VUKOwnedRef() { release(value); }

	operator T *() const { return value; }
	T *Get() const { return value; }

      private:
	T *value = nullptr;
};

using VUKSource = VUKSafeRef<vuk_source, vuk_source_get_ref, vuk_source_release>;
using VUKScene = VUKSafeRef<vuk_scene, vuk_scene_get_ref, vuk_scene_release>;
using VUKSceneItem = VUKRef<vuk_sceneitem, vuk_sceneitem_addref, vuk_sceneitem_release>;
using VUKData = VUKRef<vuk_data, vuk_data_addref, vuk_data_release>;
using VUKCanvas = VUKSafeRef<vuk_canvas, vuk_canvas_get_ref, vuk_canvas_release>;
using VUKService = VUKSafeRef<vuk_service, vuk_service_get_ref, vuk_service_release>;
using VUKOutput = VUKSafeRef<vuk_output, vuk_output_get_ref, vuk_output_release>;
using VUKEncoder = VUKSafeRef<vuk_encoder, vuk_encoder_get_ref, vuk_encoder_release>;
using VUKWeakSource = VUKRef<vuk_weak_source, vuk_weak_source_addref, vuk_weak_source_release>;

using VUKSourceAutoRelease = VUKOwnedRef<vuk_source, vuk_source_release>;
using VUKSceneAutoRelease = VUKOwnedRef<vuk_scene, vuk_scene_release>;
using VUKWeakSourceAutoRelease = VUKOwnedRef<vuk_weak_source, vuk_weak_source_release>;
using VUKDataAutoRelease = VUKOwnedRef<vuk_data, vuk_data_release>;
using VUKDataArrayAutoRelease = VUKOwnedRef<vuk_data_array, vuk_data_array_release>;

template <typename W> struct IsCoreRef : std::false_type {
};
template <typename T, void addref(T *), void release(T *)>
struct IsCoreRef<VUKRef<T, addref, release>> : std::true_type {
};
template <typename T, T *getref(T *), void release(T *)>
struct IsCoreRef<VUKSafeRef<T, getref, release>> : std::true_type {
};

// Ordering and debug output of the holders compare and print the held handle.
template <typename W>
requires IsCoreRef<W>::value bool operator<(const W &a, const W &b)
{
	return a.Get() < b.Get();
}
template <typename W>
requires IsCoreRef<W>::value QDebug operator<<(QDebug debug, const W &wrapper)
{
	return debug << static_cast<const void *>(wrapper.Get());
}

// Queued calls carry sources and scenes by uuid through a data stream.
QDataStream &operator<<(QDataStream &out, const VUKSource &source);
QDataStream &operator>>(QDataStream &in, VUKSource &source);
QDataStream &operator<<(QDataStream &out, const VUKScene &scene);
QDataStream &operator>>(QDataStream &in, VUKScene &scene);

Q_DECLARE_METATYPE(VUKSource)
Q_DECLARE_METATYPE(VUKScene)
Q_DECLARE_METATYPE(VUKSceneItem)
Q_DECLARE_METATYPE(VUKService)
Q_DECLARE_METATYPE(VUKCanvas)

// Registers "VUKScene" and "VUKSceneItem" (and "VUKSource") under those names; once per process.
void RegisterCoreRefMetaTypes();
