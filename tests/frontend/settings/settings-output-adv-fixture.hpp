// Advanced output mode tests: the dialog over a core with encoder types of the tests' own (two
// H.264 ones of which one is deprecated, HEVC, AAC ones with bitrate lists, Opus and MP3) and a
// service whose protocol the test chooses. The audio bitrate tables are built once per process,
// so the bitrate tests hold only in a process whose first dialog had these types (as CTest runs
// each test file).
#pragma once

#include "settings-fixture.hpp"

#include <QLabel>

class AdvancedOutputPage : public SettingsTest {
      protected:
	void SetUp() override;
	void RegisterEncoderTypes() override;

	// The stream's service, carrying the protocol given.
	void UseServiceWithProtocol(const char *protocol);
	void SelectData(QComboBox *box, const QString &data);
	// The profile's AdvOut value as saved in memory, or null.
	const char *Saved(const char *key) const;
	std::string ProfileFolderFile(const char *name) const;
	QLabel *RecordingWarning() { return VUKBasicSettingsTestAccess::AdvRecWarning(*dialog); }
};
