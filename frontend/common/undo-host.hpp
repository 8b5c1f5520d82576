// The main window's undo history, which the windows that edit sources and scenes record into.
#pragma once

class undo_stack;

class UndoHost {
      public:
	virtual ~UndoHost() = default;

	virtual undo_stack &UndoStack() = 0;
};
