// Keeping the machine awake, UUIDs and high-performance requests.
#include "libvuk/util/platform.h"
#include "libvuk/util/bmem.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

TEST(Uuid, IsAVersion4UuidInLowercase)
{
	// The 4 that opens the third group is the version digit, and the [89ab] that opens the fourth
	// holds the variant bits. Uppercase hex digits fail the match too.
	const std::regex format("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
	std::set<std::string> seen;
	for (int i = 0; i < 200; i++) {
		char *uuid = os_generate_uuid();
		// The text is copied before bfree gives the buffer back, because the match and the set
		// still need it.
		std::string text = uuid;
		bfree(uuid);
		EXPECT_TRUE(std::regex_match(text, format)) << text;
		seen.insert(text);
	}
	// The set drops duplicates, so 200 entries after 200 rounds means that no UUID came twice.
	EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, AForkedChildDoesNotRepeatItsParentsNextUuid)
{
	// The parent now holds random bytes drawn ahead of time.
	bfree(os_generate_uuid());
	int channel[2];
	ASSERT_EQ(pipe(channel), 0);
	pid_t child = fork();
	ASSERT_NE(child, -1);
	if (child == 0) {
		char *uuid = os_generate_uuid();
		ssize_t written = write(channel[1], uuid, 36);
		// _exit ends the child without running the exit handlers or flushing the stdio buffers it
		// inherited from the test program.
		_exit(written == 36 ? 0 : 1);
	}
	// While the parent holds a write end, read cannot report end of file, and a child that died
	// early would leave the loop waiting.
	close(channel[1]);
	// 36 characters plus a terminator: read is capped at 36 bytes in total, so the last zero
	// stays.
	char from_child[37] = {};
	ssize_t got = 0;
	while (got < 36) {
		ssize_t n = read(channel[0], from_child + got, sizeof(from_child) - 1 - static_cast<size_t>(got));
		if (n <= 0)
			break;
		got += n;
	}
	close(channel[0]);
	int status = 0;
	waitpid(child, &status, 0);
	ASSERT_EQ(got, 36);
	EXPECT_EQ(status, 0);

	char *uuid = os_generate_uuid();
	EXPECT_STRNE(uuid, from_child);
	bfree(uuid);
}

TEST(InhibitSleep, AnswersOnlyStateChanges)
{
	os_inhibit_t *inhibit = os_inhibit_sleep_create("recording");
	ASSERT_NE(inhibit, nullptr);
	EXPECT_FALSE(os_inhibit_sleep_set_active(inhibit, false));
	EXPECT_TRUE(os_inhibit_sleep_set_active(inhibit, true));
	EXPECT_FALSE(os_inhibit_sleep_set_active(inhibit, true));
	EXPECT_TRUE(os_inhibit_sleep_set_active(inhibit, false));
	EXPECT_TRUE(os_inhibit_sleep_set_active(inhibit, true));
	os_inhibit_sleep_destroy(inhibit);
	EXPECT_FALSE(os_inhibit_sleep_set_active(nullptr, true));
	os_inhibit_sleep_destroy(nullptr);
}

TEST(HighPerformance, IsNeverGranted)
{
	void *handle = os_request_high_performance("encoding");
	EXPECT_EQ(handle, nullptr);
	os_end_high_performance(handle);
}
