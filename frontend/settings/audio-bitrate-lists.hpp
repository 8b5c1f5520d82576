// The audio bitrate combo boxes of the Output page: their items are bitrates in kbit/s, written in
// decimal, and a shrinking list keeps the nearest sensible choice.
#pragma once

#include <QString>

class QComboBox;

// Channel layouts past stereo, whose bitrate lists are not capped.
bool IsMultichannel(const QString &layout);
// The exact bitrate when listed, else the smallest one above it, else the largest below; 192 for an
// empty list. Bitrates of 10000 and more are never chosen.
int FindClosestBitrateItem(const QComboBox *box, int wanted);
void SelectComboText(QComboBox *box, const QString &text);
// Refills a simple-mode box from the AAC or Opus bitrate map, keeping the closest bitrate.
void PopulateSimpleBitrates(QComboBox *box, bool opus);
