// The advanced output form's rows of six track buttons, and reading and setting them as a track
// mask (bit n-1 for track n) or as the number of the one chosen track.
#pragma once

#include "ui_VUKBasicSettingsOutputAdv.h"

#include "libvuk/util/config-file.h"

#include <array>
#include <string>

using TrackButtons = std::array<QAbstractButton *, 6>;

inline TrackButtons StreamTrackButtons(Ui::VUKBasicSettingsOutputAdv &a)
{
	return {a.advOutTrack1, a.advOutTrack2, a.advOutTrack3, a.advOutTrack4, a.advOutTrack5, a.advOutTrack6};
}

inline TrackButtons StreamMultiTrackButtons(Ui::VUKBasicSettingsOutputAdv &a)
{
	return {a.advOutMultiTrack1, a.advOutMultiTrack2, a.advOutMultiTrack3,
		a.advOutMultiTrack4, a.advOutMultiTrack5, a.advOutMultiTrack6};
}

inline TrackButtons RecordTrackButtons(Ui::VUKBasicSettingsOutputAdv &a)
{
	return {a.advOutRecTrack1, a.advOutRecTrack2, a.advOutRecTrack3,
		a.advOutRecTrack4, a.advOutRecTrack5, a.advOutRecTrack6};
}

inline TrackButtons FlvTrackButtons(Ui::VUKBasicSettingsOutputAdv &a)
{
	return {a.flvTrack1, a.flvTrack2, a.flvTrack3, a.flvTrack4, a.flvTrack5, a.flvTrack6};
}

inline TrackButtons FFmpegTrackButtons(Ui::VUKBasicSettingsOutputAdv &a)
{
	return {a.advOutFFTrack1, a.advOutFFTrack2, a.advOutFFTrack3,
		a.advOutFFTrack4, a.advOutFFTrack5, a.advOutFFTrack6};
}

using TrackNames = std::array<QLineEdit *, 6>;

inline TrackNames TrackNameEdits(Ui::VUKBasicSettingsOutputAdv &a)
{
	return {a.advOutTrack1Name, a.advOutTrack2Name, a.advOutTrack3Name,
		a.advOutTrack4Name, a.advOutTrack5Name, a.advOutTrack6Name};
}

inline int CheckedTrackMask(const TrackButtons &buttons)
{
	int mask = 0;
	for (size_t i = 0; i < buttons.size(); i++)
		if (buttons[i]->isChecked())
			mask |= 1 << i;
	return mask;
}

inline void CheckTrackMask(const TrackButtons &buttons, uint64_t mask)
{
	for (size_t i = 0; i < buttons.size(); i++)
		buttons[i]->setChecked((mask & (1ull << i)) != 0);
}

// 1 to 6 for the first checked button, 0 for none.
inline int CheckedTrackNumber(const TrackButtons &buttons)
{
	for (size_t i = 0; i < buttons.size(); i++)
		if (buttons[i]->isChecked())
			return int(i) + 1;
	return 0;
}

// The number of the checked button as the AdvOut key; nothing when none is checked.
inline void SaveTrackIndex(config_t *config, const char *key, const TrackButtons &buttons)
{
	if (const int track = CheckedTrackNumber(buttons))
		config_set_uint(config, "AdvOut", key, uint64_t(track));
}

// An AdvOut text of the profile; empty when it has none.
inline QString AdvOutText(config_t *profile, const char *key)
{
	const char *text = config_get_string(profile, "AdvOut", key);
	return QString::fromUtf8(text ? text : "");
}

// The current item's id; empty when no item is current.
inline std::string CurrentId(const QComboBox *combo)
{
	return combo->currentIndex() < 0 ? std::string() : combo->currentData().toString().toStdString();
}
