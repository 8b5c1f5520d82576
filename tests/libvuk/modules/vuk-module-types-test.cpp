// Which module provides a type: ids attributed to disabled modules answer for every kind, each
// kind only in its own list.
#include "libvuk/vuk-core-test-support.hpp"

#include "libvuk/vuk-encoder.h"
#include "libvuk/vuk-modules.h"
#include "libvuk/vuk-output.h"
#include "libvuk/vuk-service.h"
#include "libvuk/vuk-source.h"

namespace {

// Registers type ids with two disabled modules and checks which module each kind's lookup returns.
// A table pairs the add function of a kind with its lookup, so that one loop covers sources,
// outputs, encoders and services. The fixture supplies the running core that the modules are
// created in, while the last test goes without it.
class module_types_test : public core_test {};

using add_type = void (*)(vuk_module *, const char *);
using type_provider = vuk_module *(*)(const char *);

struct kind_case {
	const char *name;
	add_type add;
	type_provider provider;
};

const kind_case kinds[] = {
	{"source", vuk_module_add_source, vuk_source_get_module},
	{"output", vuk_module_add_output, vuk_output_get_module},
	{"encoder", vuk_module_add_encoder, vuk_encoder_get_module},
	{"service", vuk_module_add_service, vuk_service_get_module},
};

} // namespace

TEST_F(module_types_test, ADisabledModuleAnswersForTheIdsItIsGivenOfEachKind)
{
	vuk_module *first = nullptr;
	vuk_module *second = nullptr;
	// Creating a disabled entry loads no library, so these paths need not exist.
	ASSERT_TRUE(vuk_create_disabled_module(&first, "/plugins/first.so", "/data/first",
					       VUK_MODULE_LOAD_STATE_DISABLED_BY_USER));
	ASSERT_TRUE(vuk_create_disabled_module(&second, "/plugins/second.so", "/data/second",
					       VUK_MODULE_LOAD_STATE_DISABLED_BY_USER));
	for (const kind_case &kind : kinds) {
		const std::string id = std::string("first_") + kind.name;
		kind.add(first, id.c_str());
		// Giving ids of the same kind to both modules shows that the lookup matches the id and
		// does not just return the first module.
		kind.add(second, (std::string("second_") + kind.name).c_str());
		EXPECT_EQ(kind.provider(id.c_str()), first) << kind.name;
		EXPECT_EQ(kind.provider((std::string("second_") + kind.name).c_str()), second) << kind.name;
		EXPECT_EQ(kind.provider("unknown"), nullptr) << kind.name;
		EXPECT_EQ(kind.provider(nullptr), nullptr) << kind.name;
	}
	// An id given as one kind is not found as another.
	EXPECT_EQ(vuk_output_get_module("first_source"), nullptr);
	EXPECT_EQ(vuk_service_get_module("first_encoder"), nullptr);
	// Adding to a null module is ignored: the id must not turn up afterwards.
	vuk_module_add_output(nullptr, "ignored");
	EXPECT_EQ(vuk_output_get_module("ignored"), nullptr);
}

// Uses TEST instead of the fixture, so no core is started and the lookups must answer null by
// themselves.
TEST(module_types, WithoutACoreNoModuleProvidesAType)
{
	for (const kind_case &kind : kinds)
		EXPECT_EQ(kind.provider("anything"), nullptr) << kind.name;
}
