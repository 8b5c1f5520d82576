// One screenshot: a frame rendered and read back over three graphics ticks, then written to a file
// in the recording folder on a worker thread.
#pragma once

#include "libvuk/graphics/graphics.h"
#include "common/core-refs.hpp"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <thread>

class VUKBasic;

class ScreenshotObj : public QObject {
	Q_OBJECT

      public:
	// Without a source the program output is captured.
	ScreenshotObj(VUKBasic *main, vuk_source *source);
	~ScreenshotObj() override;

	static void ScreenshotTick(void *data, float seconds);

      public slots:
	void Save();

      private:
	void Render();
	void Copy();
	void SaveJxr();
	void WriteFile();

	gs_texrender *texrender = nullptr;
	gs_stagesurface *stagesurf = nullptr;
	VUKWeakSource source;
	QString path;
	QImage image;
	QByteArray halfBytes;
	uint32_t cx = 0;
	uint32_t cy = 0;
	std::thread thread;
	int stage = 0;

	VUKBasic *main;
	bool written = false;
};
