// The add-source dialog: puts a new source of one type, or an existing one of that type, into the
// current scene as one undoable step; and the adding operations that the clipboard shares.
#pragma once

#include "common/core-refs.hpp"

#include <QDialog>

#include <memory>

class undo_stack;
struct CopiedSourceEntry;

namespace Ui {
class VUKBasicSourceSelect;
}

class VUKBasicSourceSelect : public QDialog {
	Q_OBJECT

      public:
	// The type id (unversioned) must outlive the dialog.
	VUKBasicSourceSelect(QWidget *parent, const char *typeId, undo_stack &undoStack);
	~VUKBasicSourceSelect() override;

	// The source the dialog created; empty when it created none.
	VUKSource createdSource;

      private slots:
	void on_buttonBox_accepted();
	void on_buttonBox_rejected();
	void SourceAdded(VUKSource source);
	void SourceRemoved(VUKSource source);

      private:
	static bool ListSourceOfType(void *data, vuk_source *source);
	static bool ListGroupOfType(void *data, vuk_source *source);

	void FillSourceList();
	void RecordExistingSourceAdd(const QString &name, bool visible);
	void RecordNewSourceAdd(const QString &name, bool visible, vuk_sceneitem *item);

	std::unique_ptr<Ui::VUKBasicSourceSelect> ui;
	const char *typeId;
	undo_stack &undoStack;
};

// Creates a source of the type under the name and adds it to the main window's current scene.
// With a parent a taken name is refused with a message; without one it is not checked.
bool CreateAndAddSource(QWidget *parent, const char *typeId, const char *name, bool visible, VUKSource &newSource,
			VUKSceneItem &newItem);
// Adds the source (or a duplicate of it) to the current scene as one more item, with the state of
// a clipboard entry when one is given.
void AddExistingSource(vuk_source *source, bool visible, bool duplicate, const CopiedSourceEntry *entry);
void AddExistingSourceByName(const char *name, bool visible);
// The base, or the format filled with the base and 2, 3, ... until no source has that name; free
// the result with bfree.
char *MakeUniqueSourceName(const char *base, const char *format);
