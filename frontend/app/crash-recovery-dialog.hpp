// The question after an unclean end of the previous run: safe mode or not, and the crash report.
#pragma once

struct CrashRecoveryChoice {
	bool launchSafe = false;
	bool sendReport = false;
};

// With offerReport the box also asks, unticked, whether to send the crash report.
CrashRecoveryChoice ShowCrashRecoveryDialog(bool offerReport);
