// Service types made by a test: a protocol, connection details from their settings ("server" and
// "key"), and a log of every call the core makes.
#pragma once

#include "libvuk/vuk.h"
#include "libvuk/services/vuk-service-internal.hpp"
#include "libvuk/util/bmem.h"

#include <mutex>
#include <string>
#include <vector>

namespace vuk_test {

struct fake_service_type {
	std::string id;
	std::string protocol;
	vuk_service_info info = {};
	bool initialize_fails = false;
	mutable std::mutex mutex;
	std::vector<std::string> calls; // "create Name", "activate", "deactivate", "initialize", "destroy"

	void note(const std::string &call)
	{
		std::lock_guard lock(mutex);
		calls.push_back(call);
	}
};

struct fake_service_data {
	fake_service_type *type;
	vuk_data *settings;
};

inline fake_service_data *fake_service_of(void *data)
{
	return static_cast<fake_service_data *>(data);
}

// Fills and registers a type record; the type must outlive the core it is registered with.
inline void register_fake_service_type(fake_service_type &type, const char *id, const char *protocol)
{
	type.id = id;
	type.protocol = protocol;
	vuk_service_info &info = type.info;
	info = {};
	info.id = type.id.c_str();
	info.type_data = &type;
	info.get_name = [](void *type_data) { return static_cast<fake_service_type *>(type_data)->id.c_str(); };
	info.create = [](vuk_data *settings, vuk_service *service) -> void * {
		fake_service_type *t = static_cast<fake_service_type *>(service->info.type_data);
		const char *name = vuk_service_get_name(service);
		t->note("create " + std::string(name ? name : ""));
		return new (bmalloc(sizeof(fake_service_data))) fake_service_data{t, settings};
	};
	info.destroy = [](void *data) {
		fake_service_of(data)->type->note("destroy");
		bfree(data);
	};
	info.activate = [](void *data, vuk_data *) { fake_service_of(data)->type->note("activate"); };
	info.deactivate = [](void *data) { fake_service_of(data)->type->note("deactivate"); };
	info.initialize = [](void *data, vuk_output *) {
		fake_service_of(data)->type->note("initialize");
		return !fake_service_of(data)->type->initialize_fails;
	};
	info.get_protocol = [](void *data) { return fake_service_of(data)->type->protocol.c_str(); };
	info.get_connect_info = [](void *data, uint32_t kind) -> const char * {
		vuk_data *settings = fake_service_of(data)->settings;
		return kind == 0   ? vuk_data_get_string(settings, "server")
		       : kind == 2 ? vuk_data_get_string(settings, "key")
				   : nullptr;
	};
	vuk_register_service(&info);
}

} // namespace vuk_test
