// The preview's zoom level, scrolling and its allocation through the core allocator.
#include "main-window/vuk-basic-preview.hpp"

#include "libvuk/util/bmem.h"

#include <algorithm>
#include <cmath>

// Keeps a zoom level and scroll offsets and announces zoom changes through signals. Every zoom
// step goes through SetScalingLevel, which alone clamps the level and switches fixed scaling on.
// Instances come from the core allocator, so the class's new and delete must stay a matching pair.
VUKBasicPreview::VUKBasicPreview(QWidget *parent, Qt::WindowFlags flags) : VUKQTDisplay(parent, flags) {}

void *VUKBasicPreview::operator new(size_t size)
{
	return bmalloc(size);
}

void VUKBasicPreview::operator delete(void *block)
{
	bfree(block);
}

void VUKBasicPreview::XScrollBarMoved(int value)
{
	scrollX = value;
}

void VUKBasicPreview::YScrollBarMoved(int value)
{
	scrollY = value;
}

// Each level multiplies the scale by 1.25: level 0 gives 1.0, level 2 gives 1.5625 and level -1
// gives 0.8. Listeners hear of fixed scaling before the scale, and the scale is sent even when the
// clamp left the level unchanged.
void VUKBasicPreview::SetScalingLevel(int level)
{
	scalingLevel = std::clamp(level, PreviewMinScalingLevel, PreviewMaxScalingLevel);
	if (!fixedScaling) {
		fixedScaling = true;
		emit fixedScalingChanged(true);
	}
	emit scalingChanged(std::pow(1.25f, float(scalingLevel)));
}

void VUKBasicPreview::IncrementScalingLevel()
{
	SetScalingLevel(scalingLevel + 1);
}

void VUKBasicPreview::DecrementScalingLevel()
{
	SetScalingLevel(scalingLevel - 1);
}

// Returns to scale 1.0 but leaves fixed scaling on, or turns it on if it was off.
void VUKBasicPreview::ResetScalingLevel()
{
	SetScalingLevel(0);
}
