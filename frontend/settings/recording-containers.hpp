// The recording containers a user can choose for a recording, in list order.
#pragma once

class QComboBox;

// The containers with their texts as items whose data is the container name; the advanced
// recording list also offers HLS.
void AddRecordingContainers(QComboBox *box, bool withHls);
// The list's tooltip describes its current container; one without a description, or no current
// item, clears it.
void ShowContainerToolTip(QComboBox *box);
