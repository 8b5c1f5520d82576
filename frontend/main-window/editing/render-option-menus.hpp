// The submenus of a scene item's render options (deinterlacing, scale filter, blending mode and
// method): one checkable entry per value, carrying the value in a dynamic property of the action.
#pragma once

#include "libvuk/vuk.h"

class QMenu;
class QObject;

// Each entry's triggered signal goes to the receiver's slot, given as Qt's SLOT() text.
void BuildDeinterlacingMenu(QMenu *menu, vuk_source *source, QObject *receiver, const char *modeSlot,
			    const char *orderSlot);
void BuildScaleFilterMenu(QMenu *menu, vuk_sceneitem *item, QObject *receiver, const char *slot);
void BuildBlendingModeMenu(QMenu *menu, vuk_sceneitem *item, QObject *receiver, const char *slot);
void BuildBlendingMethodMenu(QMenu *menu, vuk_sceneitem *item, QObject *receiver, const char *slot);
