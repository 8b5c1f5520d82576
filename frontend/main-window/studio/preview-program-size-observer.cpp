// The preview/program size observer: finds the two sides under one parent, then on each resize or
// layout request of that parent caps both sides so preview and program get half of their length.
#include "main-window/studio/preview-program-size-observer.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QResizeEvent>
#include <QTimer>

namespace {

// Works on the two sibling widgets that hold the views, since a layout can only be steered through
// its direct children. The constructor finds them and watches their container; eventFilter turns
// its events into a change of length for Adjust, which works out a cap for each side. Growth is
// applied at once, while shrinking needs a second step, ApplyTargets, run from a timer. The busy
// flag stops events raised by the caps from starting another round, and the destructor puts the
// original maximums back.
constexpr int no_size_limit = QWIDGETSIZE_MAX;

} // namespace

PreviewProgramSizeObserver::PreviewProgramSizeObserver(QWidget *preview_, QWidget *program_, QObject *parent)
    : QObject(parent), preview(preview_), program(program_)
{
	QWidget *a = preview;
	QWidget *b = program;
	for (;;) {
		QWidget *pa = a ? a->parentWidget() : nullptr;
		QWidget *pb = b ? b->parentWidget() : nullptr;
		// One chain ended without a shared parent, so the views themselves serve as the sides.
		if (!pa || !pb) {
			a = preview;
			b = program;
			break;
		}
		if (pa == pb)
			break;
		// The deeper side climbs alone, otherwise both climb. With preview in L in C, and program
		// in R1 in R2 in C, the steps reach L and R1, then L and R2, which share C.
		if (pa->isAncestorOf(pb)) {
			b = pb;
		} else {
			a = pa;
			if (!pb->isAncestorOf(pa))
				b = pb;
		}
	}
	previewSide = a;
	programSide = b;
	if (previewSide)
		previewSideMax = previewSide->maximumSize();
	if (programSide)
		programSideMax = programSide->maximumSize();

	container = previewSide ? previewSide->parentWidget() : nullptr;
	if (!container || !preview || !program)
		return;
	ReadOrientation();
	previewTarget = preview->width();
	programTarget = program->width();
	container->installEventFilter(this);
	// The observer has no use once one of these is gone, so it deletes itself.
	for (QWidget *watched :
	     {container.data(), preview.data(), program.data(), previewSide.data(), programSide.data()})
		connect(watched, &QObject::destroyed, this, &QObject::deleteLater);
}

PreviewProgramSizeObserver::~PreviewProgramSizeObserver()
{
	if (container)
		container->removeEventFilter(this);
	if (previewSide)
		previewSide->setMaximumSize(previewSideMax);
	if (programSide)
		programSide->setMaximumSize(programSideMax);
}

void PreviewProgramSizeObserver::ReadOrientation()
{
	// A container without a box layout keeps the last known orientation, horizontal at first.
	if (auto *box = qobject_cast<QBoxLayout *>(container ? container->layout() : nullptr))
		orientation = box->direction() == QBoxLayout::LeftToRight ? Qt::Horizontal : Qt::Vertical;
}

bool PreviewProgramSizeObserver::eventFilter(QObject *watched, QEvent *event)
{
	if (watched != container || (event->type() != QEvent::Resize && event->type() != QEvent::LayoutRequest))
		return QObject::eventFilter(watched, event);
	if (!preview || !program || !previewSide || !programSide) {
		deleteLater();
		return QObject::eventFilter(watched, event);
	}
	if (!busy) {
		busy = true;
		if (event->type() == QEvent::LayoutRequest) {
			Adjust(0);
		} else {
			auto *resize = static_cast<QResizeEvent *>(event);
			// Only the length along the layout counts; a change across it gives 0 and is ignored.
			const int delta = orientation == Qt::Horizontal
						  ? resize->size().width() - resize->oldSize().width()
						  : resize->size().height() - resize->oldSize().height();
			if (delta != 0)
				Adjust(delta);
		}
		busy = false;
	}
	return QObject::eventFilter(watched, event);
}

void PreviewProgramSizeObserver::SetMainAxisMaximum(QWidget *widget, int value)
{
	if (orientation == Qt::Horizontal)
		widget->setMaximumWidth(value);
	else
		widget->setMaximumHeight(value);
}

// The sides may have been destroyed since the timer was set, hence the check.
void PreviewProgramSizeObserver::ApplyTargets()
{
	if (busy || !previewSide || !programSide)
		return;
	busy = true;
	SetMainAxisMaximum(previewSide, previewTarget);
	SetMainAxisMaximum(programSide, programTarget);
	busy = false;
}

void PreviewProgramSizeObserver::Adjust(int delta)
{
	ReadOrientation();
	const bool horizontal = orientation == Qt::Horizontal;
	if (horizontal) {
		// Lifts a cap left across the layout from an earlier orientation.
		previewSide->setMaximumHeight(previewSideMax.height());
		programSide->setMaximumHeight(programSideMax.height());
	} else {
		previewSide->setMaximumWidth(previewSideMax.width());
		programSide->setMaximumWidth(programSideMax.width());
	}

	auto length = [horizontal](const QWidget *widget) { return horizontal ? widget->width() : widget->height(); };
	const int previewLength = length(preview);
	const int programLength = length(program);
	// With views of 500 and 300, sides of 500 and 340, and 20 gained, half is 410. The caps become
	// 410 and 450, as the program side keeps its 40 of other content.
	const int half = (previewLength + programLength + std::max(delta, 0)) / 2;
	previewTarget = length(previewSide) - previewLength + half;
	programTarget = length(programSide) - programLength + half;

	if (delta >= 0) {
		SetMainAxisMaximum(previewSide, previewTarget);
		SetMainAxisMaximum(programSide, programTarget);
		return;
	}
	// A shrinking container first lets the larger side go, then caps both once the layout settled.
	if (previewLength > programLength) {
		SetMainAxisMaximum(previewSide, previewTarget);
		SetMainAxisMaximum(programSide, no_size_limit);
	} else {
		SetMainAxisMaximum(previewSide, no_size_limit);
		SetMainAxisMaximum(programSide, programTarget);
	}
	// The targets wait in members for this call, which Qt drops if the observer is destroyed
	// first.
	QTimer::singleShot(1, this, &PreviewProgramSizeObserver::ApplyTargets);
}
