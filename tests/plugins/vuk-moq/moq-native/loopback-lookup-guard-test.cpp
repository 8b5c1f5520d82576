// The loopback guard of the test programs: which names may be looked up, and a lookup of any
// other failing the test that asked, from its own thread or the resolver's, without a server.
#include "support/loopback-lookup-guard.hpp"

#include "moq-lite/runtime/runtime.hpp"
#include "moq-native/client/name-lookup.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <netdb.h>

using vuk_test::LookupVerdict;

namespace {

TEST(LoopbackLookupGuard, PassesLoopbackRefusesInvalidNamesAndFailsOnOthers)
{
	struct Case {
		const char *host;
		LookupVerdict verdict;
	};
	// A trailing dot changes nothing. "notinvalid" shows that the ending is matched as a whole
	// label and not as text, and "relay.localhost" that only the bare name "localhost" passes, not
	// names below it.
	const Case cases[] = {
		{"127.0.0.1", LookupVerdict::Pass},
		{"127.5.6.7", LookupVerdict::Pass},
		{"::1", LookupVerdict::Pass},
		{"localhost", LookupVerdict::Pass},
		{"localhost.", LookupVerdict::Pass},
		{"no-such-host.invalid", LookupVerdict::Refuse},
		{"relay.invalid.", LookupVerdict::Refuse},
		{"invalid", LookupVerdict::Refuse},
		{"relay.example.com", LookupVerdict::RefuseAndFail},
		{"relay.test", LookupVerdict::RefuseAndFail},
		{"relay.localhost", LookupVerdict::RefuseAndFail},
		{"notinvalid", LookupVerdict::RefuseAndFail},
	};
	for (const auto &c : cases)
		EXPECT_EQ(vuk_test::judge_lookup(c.host), c.verdict) << c.host;
}

int answer_for(const char *host)
{
	// Starts as null so that a refused lookup, which leaves no list, skips the release.
	addrinfo *found = nullptr;
	const int code = getaddrinfo(host, "443", nullptr, &found);
	if (found)
		freeaddrinfo(found);
	return code;
}

TEST(LoopbackLookupGuard, LooksUpLoopbackNamesAndRefusesInvalidOnesQuietly)
{
	EXPECT_EQ(answer_for("localhost"), 0);
	EXPECT_EQ(answer_for("127.0.0.1"), 0);
	EXPECT_EQ(answer_for("no-such-host.invalid"), EAI_NONAME);
}

// Global because EXPECT_NONFATAL_FAILURE runs its statement in a static function, where the test's
// local variables can't be reached.
int outside_answer = 0;

TEST(LoopbackLookupGuard, AnOutsideNameFailsTheTestThatAskedAndIsRefused)
{
	// The expected failure is swallowed by the macro, so this test passes just when the guard
	// reports one. The lookup itself still returns, with the code of an unknown name.
	EXPECT_NONFATAL_FAILURE(outside_answer = answer_for("relay.example.com"),
				"test LoopbackLookupGuard.AnOutsideNameFailsTheTestThatAskedAndIsRefused looked up "
				"\"relay.example.com\", a name outside this machine");
	EXPECT_EQ(outside_answer, EAI_NONAME);
}

// Global for the same reason as outside_answer.
std::string outside_cause;

TEST(LoopbackLookupGuard, AnOutsideNameOnTheResolverThreadFailsTheTestToo)
{
	// The guard reports from the resolver's thread, and the plain macro collects failures of the
	// calling thread alone. The runtime is built inside the statement, which can't use a local
	// one.
	EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
		{
			moq_lite::Runtime runtime;
			auto found = runtime.block_on(moq_native::lookup_first_address("relay.example.com", 443));
			outside_cause = found ? "" : found.error().text();
		},
		"LoopbackLookupGuard.AnOutsideNameOnTheResolverThreadFailsTheTestToo looked up \"relay.example.com\"");
	// A search from the end limited to position 0 is a test for the prefix.
	EXPECT_EQ(outside_cause.rfind("failed DNS lookup", 0), 0u) << outside_cause;
}

} // namespace
