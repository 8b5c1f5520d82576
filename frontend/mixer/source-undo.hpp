// The undo actions of the mixer's audio edits: both sides carry the source's UUID, and each side
// finds the source again by it, so an action outlives the widgets and does nothing once the source
// is gone.
#pragma once

#include "libvuk/vuk-source.h"

#include <QString>

#include <functional>

class MixerHost;
class QObject;
class UndoHost;

using SourceEdit = std::function<void(vuk_source *source)>;

// The window a mixer widget belongs to: its nearest main-window ancestor, else the program's.
MixerHost *MixerMainWindow(const QObject *from);
// Nothing without a main window.
void AddSourceUndoAction(UndoHost *main, const QString &name, vuk_source *source, const SourceEdit &undo,
			 const SourceEdit &redo, bool repeatable = false);
