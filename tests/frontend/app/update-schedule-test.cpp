// The automatic update check's timer: four days, reset by a run of an older version.
#include "app/update/update-schedule.hpp"

#include "app/vuk-app.hpp"
#include "support/frontend/frontend-test.hpp"

#include <gtest/gtest.h>

namespace {

// Checks when the automatic update check falls due, with a fixed time passed in instead of the
// clock. SetUp starts the application and stores the current version as LastVersion, so elapsed
// time decides unless a test changes that version or turns updates off.
class UpdateSchedule : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		global = app->GetAppConfig();
		config_set_int(global, "General", "LastVersion",
			       MakeVersion(LIBVUK_API_MAJOR_VER, LIBVUK_API_MINOR_VER, LIBVUK_API_PATCH_VER));
	}
	config_t *global = nullptr;
};

constexpr time_t now = 2'000'000'000;

} // namespace

TEST_F(UpdateSchedule, ChecksOnlyAfterMoreThanFourDays)
{
	struct ScheduleCase {
		int64_t last_check;
		bool due;
	};
	// Four days are 345600 seconds, and the limit itself is not yet due; one second more is. A
	// last check in the future is not due either.
	const ScheduleCase cases[] = {
		{now - 345600, false}, {now - 345601, true}, {now, false}, {0, true}, {now + 10, false},
	};
	for (const ScheduleCase &c : cases) {
		config_set_int(global, "General", "LastUpdateCheck", c.last_check);
		EXPECT_EQ(AutomaticUpdateCheckDue(global, false, now), c.due) << c.last_check;
		EXPECT_EQ(config_get_int(global, "General", "LastUpdateCheck"), c.last_check);
	}
}

TEST_F(UpdateSchedule, AnOlderLastVersionChecksAtOnce)
{
	config_set_int(global, "General", "LastUpdateCheck", now - 10);
	// One below patch 0 of the current minor is older than this build whatever its patch. That
	// clears LastUpdateCheck, which makes the check due.
	config_set_int(global, "General", "LastVersion",
		       MakeVersion(LIBVUK_API_MAJOR_VER, LIBVUK_API_MINOR_VER, 0) - 1);
	EXPECT_TRUE(AutomaticUpdateCheckDue(global, false, now));
	EXPECT_EQ(config_get_int(global, "General", "LastUpdateCheck"), 0);

	config_remove_value(global, "General", "LastVersion");
	config_set_int(global, "General", "LastUpdateCheck", now - 10);
	EXPECT_TRUE(AutomaticUpdateCheckDue(global, false, now)) << "a first run checks too";
}

TEST_F(UpdateSchedule, NeverChecksWhileUpdatesAreOff)
{
	// Zero would be due by time, so only the switches can refuse.
	config_set_int(global, "General", "LastUpdateCheck", 0);
	EXPECT_FALSE(AutomaticUpdateCheckDue(global, true, now));
	config_set_bool(global, "General", "EnableAutoUpdates", false);
	EXPECT_FALSE(AutomaticUpdateCheckDue(global, false, now));
}
