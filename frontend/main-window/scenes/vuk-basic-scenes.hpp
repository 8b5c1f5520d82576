// The scene list's supporting operations beside the main window's scene slots.
#pragma once

#include "libvuk/vuk.h"

#include <string>

class QListWidget;
class VUKBasic;

// Renames the source and the list's current entry, with one undo action; refuses an empty or a
// taken name with a warning and puts the old name back on the entry.
void RenameListEntry(VUKBasic *parent, QListWidget *list, vuk_source *source, const std::string &name);
// The undo of removing a scene: the record's sources re-created, the scenes that showed it refilled.
void RestoreRemovedScene(VUKBasic *window, const std::string &record);
// For an enumeration of scenes: drops the items whose sources are gone; groups are left alone.
bool PruneRemovedItems(void *data, vuk_source *source);
