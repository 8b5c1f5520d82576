// Keeps test programs on this machine: every name lookup in a program linked with the guard comes
// to it before the system resolver.
#pragma once

#include <string>
#include <string_view>

namespace vuk_test {

enum class LookupVerdict {
	// Numeric addresses and "localhost": answered without a name server.
	Pass,
	// Names under ".invalid", which no server knows: refused here, as the tests expect.
	Refuse,
	// Any other name: refused, and the test that asked fails.
	RefuseAndFail,
};

LookupVerdict judge_lookup(std::string_view host);

// The failure a test gets for a name outside the machine.
std::string outside_lookup_message(std::string_view test, std::string_view host);

} // namespace vuk_test
