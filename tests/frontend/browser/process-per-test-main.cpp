// The entry of the browser engine tests. The engine starts once per process, so a run without a
// filter (the program run whole) runs each test in a process of its own and fails when one fails;
// a filtered run (a CTest entry, one test file) runs in this process.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char **environ;

namespace {

int run_in_own_process(const char *program, const std::string &test)
{
	std::string filter = "--gtest_filter=" + test;
	char *argv[] = {const_cast<char *>(program), filter.data(), nullptr};
	pid_t child = -1;
	if (posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0)
		return 1;
	int status = 0;
	if (waitpid(child, &status, 0) != child)
		return 1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char **argv)
{
	testing::InitGoogleTest(&argc, argv);
	const std::string filter = GTEST_FLAG_GET(filter);
	if (filter != "*" || GTEST_FLAG_GET(list_tests))
		return RUN_ALL_TESTS();

	std::vector<std::string> failed;
	const testing::UnitTest &all = *testing::UnitTest::GetInstance();
	for (int s = 0; s < all.total_test_suite_count(); s++) {
		const testing::TestSuite &suite = *all.GetTestSuite(s);
		for (int t = 0; t < suite.total_test_count(); t++) {
			const std::string test = std::string(suite.name()) + "." + suite.GetTestInfo(t)->name();
			if (run_in_own_process("/proc/self/exe", test) != 0)
				failed.push_back(test);
		}
	}
	for (const std::string &test : failed)
		fprintf(stderr, "FAILED in its own process: %s\n", test.c_str());
	return failed.empty() ? 0 : 1;
}
