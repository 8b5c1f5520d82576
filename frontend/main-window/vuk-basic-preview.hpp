// The main window's preview: the display of the current scene, its zoom level and its lock.
#pragma once

#include "main-window/vuk-qt-display.hpp"

#include <cstddef>

// The zoom limits of fixed scaling, shared with the main window's zoom controls.
constexpr int PreviewMaxScalingLevel = 32;
constexpr int PreviewMinScalingLevel = -32;

class VUKBasicPreview : public VUKQTDisplay {
	Q_OBJECT

      public:
	explicit VUKBasicPreview(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

	// The core allocator holds the preview, so Qt's delete of the child frees it there too.
	static void *operator new(size_t size);
	static void operator delete(void *block);
	// Qt's type system constructs in place; that form must stay reachable beside ours.
	static void *operator new(size_t, void *where) { return where; }
	static void operator delete(void *, void *) {}

	bool IsFixedScaling() const { return fixedScaling; }
	int GetScalingLevel() const { return scalingLevel; }
	bool Locked() const { return locked; }
	void SetLocked(bool lock) { locked = lock; }
	int GetScrollX() const { return scrollX; }
	int GetScrollY() const { return scrollY; }

      signals:
	void scalingChanged(float scale);
	void fixedScalingChanged(bool fixed);

      public slots:
	void XScrollBarMoved(int value);
	void YScrollBarMoved(int value);
	void IncrementScalingLevel();
	void DecrementScalingLevel();
	void ResetScalingLevel();

      private:
	void SetScalingLevel(int level);

	bool fixedScaling = false;
	int scalingLevel = 0;
	bool locked = false;
	int scrollX = 0;
	int scrollY = 0;
};
