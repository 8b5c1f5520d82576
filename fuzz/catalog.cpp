// A broadcast's catalog as a subscriber reads it: what reads is written again and must read back
// the same.
#include "fuzz-input.hpp"
#include "velk/catalog/catalog.hpp"

#include <cstdlib>

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	auto catalog = Catalog::from_json(vuk_fuzz::as_text({data, size}));
	if (!catalog)
		return 0;
	(void)catalog->debug();
	auto again = Catalog::from_json(catalog->to_json());
	if (!again || !(*again == *catalog))
		std::abort();
	return 0;
}
