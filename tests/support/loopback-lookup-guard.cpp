// Keeps test programs on this machine. The program's own getaddrinfo stands before the system's,
// for its code and for the libraries it loads (libcurl's resolver thread too): names that would
// reach a name server are refused, and the running test fails, naming itself and the name.
#include "support/loopback-lookup-guard.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>

#include <cstdio>
#include <cstdlib>

namespace vuk_test {

namespace {

bool is_numeric(const std::string &host)
{
	in_addr v4;
	in6_addr v6;
	return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

bool ends_with(std::string_view text, std::string_view end)
{
	return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

LookupVerdict judge_lookup(std::string_view host)
{
	std::string name(host);
	if (ends_with(name, "."))
		name.pop_back();
	if (name == "localhost" || is_numeric(name))
		return LookupVerdict::Pass;
	if (name == "invalid" || ends_with(name, ".invalid"))
		return LookupVerdict::Refuse;
	return LookupVerdict::RefuseAndFail;
}

std::string outside_lookup_message(std::string_view test, std::string_view host)
{
	return "test " + std::string(test) + " looked up \"" + std::string(host) +
	       "\", a name outside this machine; tests use numeric loopback addresses, \"localhost\" or names "
	       "under \".invalid\"";
}

} // namespace vuk_test

using GetaddrinfoFunction = int (*)(const char *, const char *, const addrinfo *, addrinfo **);

extern "C" int getaddrinfo(const char *__restrict node, const char *__restrict service,
			   const struct addrinfo *__restrict hints, struct addrinfo **__restrict answer) noexcept
{
	static const auto system = reinterpret_cast<GetaddrinfoFunction>(dlsym(RTLD_NEXT, "getaddrinfo"));
	if (node && !(hints && (hints->ai_flags & AI_NUMERICHOST))) {
		switch (vuk_test::judge_lookup(node)) {
		case vuk_test::LookupVerdict::Pass:
			break;
		case vuk_test::LookupVerdict::Refuse:
			return EAI_NONAME;
		case vuk_test::LookupVerdict::RefuseAndFail: {
			const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
			const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name()
						      : std::string("(outside any test)");
			const std::string message = vuk_test::outside_lookup_message(name, node);
			if (test) {
				ADD_FAILURE() << message;
			} else {
				std::fprintf(stderr, "%s\n", message.c_str());
				std::abort();
			}
			return EAI_NONAME;
		}
		}
	}
	return system(node, service, hints, answer);
}
