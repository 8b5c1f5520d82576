// What screen readers see of the alignment grid: a group of nine check boxes.
#pragma once

#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QPointer>

#include <array>

// Declares the accessible side of a widget that paints its cells itself: a group interface for the
// widget and one interface for each cell. The group creates the cells and deletes them in its
// destructor; a cell finds its data through its widget pointer and index.
class AlignmentSelector;

class AccessibleAlignmentSelector : public QAccessibleWidget {
      public:
	explicit AccessibleAlignmentSelector(AlignmentSelector *widget);
	~AccessibleAlignmentSelector() override;

	bool isValid() const override;
	QAccessibleInterface *focusChild() const override;
	QAccessibleInterface *child(int index) const override;
	int childCount() const override;
	int indexOfChild(const QAccessibleInterface *child) const override;
	QString text(QAccessible::Text t) const override;
	QRect rect() const override;
	QAccessible::Role role() const override;
	QAccessible::State state() const override;

      private:
	AlignmentSelector *selector() const;

	// The cells are registered with the toolkit, which owns them; they are deleted by id.
	std::array<QAccessible::Id, 9> cellIds{};
};

class AccessibleAlignmentCell : public QAccessibleInterface {
      public:
	AccessibleAlignmentCell(QAccessibleInterface *parent, AlignmentSelector *widget, int index);

	bool isValid() const override;
	QObject *object() const override;
	QAccessibleInterface *focusChild() const override;
	QAccessibleInterface *childAt(int x, int y) const override;
	QAccessibleInterface *parent() const override;
	QAccessibleInterface *child(int index) const override;
	int childCount() const override;
	int indexOfChild(const QAccessibleInterface *child) const override;
	QString text(QAccessible::Text t) const override;
	void setText(QAccessible::Text t, const QString &text) override;
	QRect rect() const override;
	QAccessible::Role role() const override;
	QAccessible::State state() const override;

      private:
	// Not owned. The group outlives its cells because its destructor deletes them, so this stays
	// valid for the cell's life.
	QAccessibleInterface *parentInterface;
	// Becomes null by itself when the widget is destroyed, which isValid, rect and state check
	// for.
	QPointer<AlignmentSelector> widget;
	// Must be 0 to 8, since it subscripts the table of name keys unchecked.
	int index;
};
