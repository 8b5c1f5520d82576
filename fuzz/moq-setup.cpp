// The server's set-up message in both forms (lite, without a type, and draft 14), with the
// parameter block it carries, as the client reads them.
#include "fuzz-input.hpp"
#include "moq-lite/parameters.hpp"
#include "moq-lite/setup.hpp"

using namespace moq_lite;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	vuk_fuzz::FuzzInput input(data, size);
	const uint64_t expected = input.byte() & 1 ? expect_ietf14_setup : expect_lite_setup;
	Cursor cursor(input.rest());
	while (cursor.remaining()) {
		auto server = Setup::decode_server(cursor, expected);
		if (!server)
			break;
		(void)debug_string(*server);
		(void)flavour_of(server->version);
		Cursor block(server->parameters.span());
		auto parameters = decode_parameters(block);
		if (parameters)
			(void)parameters->get_int(parameter_max_request_id);
	}
	return 0;
}
