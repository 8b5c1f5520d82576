// The statistics panel of the statistics dock; for now only its reset.
#pragma once

#include <QFrame>

class VUKBasicStats : public QFrame {
	Q_OBJECT

      public:
	explicit VUKBasicStats(QWidget *parent = nullptr) : QFrame(parent) {}

	void Reset() { resets++; }
	int ResetCount() const { return resets; }

      private:
	int resets = 0;
};
