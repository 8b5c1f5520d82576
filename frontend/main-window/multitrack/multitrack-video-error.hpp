// Why a multitrack stream could not be prepared, and how the user is told: critical errors stop the
// start, warnings offer a stream without multitrack video, a cancel ends it silently.
#pragma once

#include <QString>

#include <cstdint>

class QWidget;

class MultitrackVideoError {
      public:
	enum Kind : int32_t { Critical = 0, Warning = 1, Cancel = 2 };

	static MultitrackVideoError critical(QString message);
	static MultitrackVideoError warning(QString message);
	static MultitrackVideoError cancel();

	// True when the user chose to stream without multitrack video.
	bool ShowDialog(QWidget *parent, const QString &multitrackVideoName) const;

	int32_t kind = Critical;
	QString message;
};
