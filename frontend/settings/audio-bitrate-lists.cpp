// Filling, selecting in and capping the Output page's audio bitrate boxes.
#include "settings/audio-bitrate-lists.hpp"

#include "main-window/outputs/audio-encoders.hpp"
#include "settings/vuk-basic-settings.hpp"

#include "libvuk/vuk.h"

#include <QComboBox>

// Bitrate boxes are treated as lists of numbers in text form: the closest listed bitrate is found
// first and then selected by its exact text. Refilling and capping both use these two steps to
// keep a valid choice.
bool IsMultichannel(const QString &layout)
{
	return layout == "2.1" || layout == "4.0" || layout == "4.1" || layout == "5.1" || layout == "7.1";
}

int FindClosestBitrateItem(const QComboBox *box, int wanted)
{
	// The items' bitrates are looked up as the encoders' own bitrates are.
	AudioBitrateMap listed;
	// Only the map's keys matter, so each is inserted with an empty value.
	for (int index = 0; index < box->count(); index++)
		listed[box->itemText(index).toInt()];
	return FindClosestAvailableAudioBitrate(wanted, listed);
}

void SelectComboText(QComboBox *box, const QString &text)
{
	const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
	if (index >= 0)
		box->setCurrentIndex(index);
}

void PopulateSimpleBitrates(QComboBox *box, bool opus)
{
	const AudioBitrateMap &map = opus ? GetSimpleOpusEncoderBitrateMap() : GetSimpleAACEncoderBitrateMap();
	if (map.empty())
		return;
	// Read before clearing, which loses it; an empty box gives 0 and so ends on the smallest
	// bitrate.
	const int remembered = box->currentText().toInt();
	box->clear();
	for (const auto &[bitrate, encoder] : map) {
		box->addItem(QString::number(bitrate));
		box->setItemData(box->count() - 1, QString::fromUtf8(vuk_encoder_get_display_name(encoder.c_str())),
				 Qt::ToolTipRole);
	}
	SelectComboText(box, QString::number(FindClosestBitrateItem(box, remembered)));
}

void VUKBasicSettings::RestrictResetBitrates(const std::vector<QComboBox *> &boxes)
{
	for (QComboBox *box : boxes) {
		// With 128, 160, 320 and 384 listed, 384 is removed. A box set to 384 drops to 160 and is
		// marked changed, while one set to 128 keeps its place.
		const int current = box->currentIndex();
		const int last = box->findText(QString::number(FindClosestBitrateItem(box, 320)),
					       Qt::MatchExactly | Qt::MatchCaseSensitive);
		// An empty box has no match and is left alone.
		if (last < 0)
			continue;
		while (box->count() > last + 1)
			box->removeItem(last + 1);
		if (current > last) {
			SelectComboText(box, QString::number(FindClosestBitrateItem(box, 160)));
			box->setProperty("changed", true);
		} else {
			box->setCurrentIndex(current);
		}
	}
}
