// Tinting the selected rows of the source list from the colour submenu, kept in each item's private settings.
#include "main-window/vuk-basic.hpp"

#include "libvuk/vuk.h"
#include "common/core-refs.hpp"
#include "main-window/scenes/source-tree-item.hpp"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QColorDialog>
#include <QPushButton>
#include <QStyle>

namespace {

// Qt does not look at property selectors again when a dynamic property changes, so the style is
// taken off the row and put back on to make a new bgColor show.
void ReapplyStyle(QWidget *row)
{
	row->style()->unpolish(row);
	row->style()->polish(row);
}

// The stored preset number is 1 for a custom colour, with the colour as text, while the button
// presets start at 2. The colour is left empty for everything but a custom one.
void StoreRowColour(vuk_sceneitem *item, long long preset, const char *colour)
{
	VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(item);
	vuk_data_set_int(settings, "color-preset", preset);
	vuk_data_set_string(settings, "color", colour);
}

void SetRowLook(QWidget *row, const QString &styleSheet, int bgColor)
{
	row->setStyleSheet(styleSheet);
	row->setProperty("bgColor", bgColor);
	ReapplyStyle(row);
}

} // namespace

void VUKBasic::ColorChange()
{
	const QModelIndexList rows = ui->sources->selectionModel()->selectedIndexes();
	if (rows.isEmpty())
		return;
	SourceTreeModel *model = ui->sources->GetModel();

	if (auto *button = qobject_cast<QPushButton *>(sender())) {
		const int preset = button->property("bgColor").toInt();
		for (const QModelIndex &index : rows) {
			if (QWidget *row = ui->sources->indexWidget(index))
				SetRowLook(row, "", preset);
			// The button's own number goes on the row, but one more is stored, because 1 stands
			// for a custom colour: button 3 is stored as 4, and the cancel handler below subtracts
			// the 1 again.
			StoreRowColour(model->Get(index.row()), preset + 1, "");
		}
		for (QPushButton *other : button->parentWidget()->findChildren<QPushButton *>())
			if (other->objectName().startsWith("preset"))
				other->setStyleSheet("border: 1px solid black");
		button->setStyleSheet("border: 2px solid black");
		return;
	}

	auto *action = qobject_cast<QAction *>(sender());
	if (!action)
		return;
	const int preset = action->property("bgColor").toInt();
	if (preset != 1) {
		for (const QModelIndex &index : rows) {
			if (QWidget *row = ui->sources->indexWidget(index))
				SetRowLook(row, "background: none", preset);
			StoreRowColour(model->Get(index.row()), preset, "");
		}
		return;
	}

	// The dialog starts from the current item and previews on its row alone; the chosen colour
	// then goes to all the rows selected when it was opened.
	const VUKSceneItem item = GetCurrentSceneItem();
	QWidget *row = item ? GetItemWidgetFromSceneItem(item) : nullptr;
	if (!row)
		return;
	VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(item);
	const long long oldPreset = vuk_data_get_int(settings, "color-preset");
	const QString oldStyle = row->styleSheet();
	const QString stored = QString::fromUtf8(vuk_data_get_string(settings, "color"));

	auto *dialog = new QColorDialog(this);
	dialog->setAttribute(Qt::WA_DeleteOnClose);
	dialog->setOption(QColorDialog::ShowAlphaChannel);
	// The text is alpha first, then red, green and blue, so the fallback is red at 0x55 of 0xFF,
	// one third opaque.
	dialog->setCurrentColor(QColor(stored.isEmpty() ? QString("#55FF0000") : stored));

	// The dialog does not block, so the row widget may be deleted while it is open; the guarded
	// pointer then turns null and the handlers skip it.
	QPointer<QWidget> preview = row;
	connect(dialog, &QColorDialog::currentColorChanged, this, [preview](const QColor &colour) {
		if (colour.isValid() && preview)
			preview->setStyleSheet("background: " + colour.name(QColor::HexArgb));
	});
	connect(dialog, &QColorDialog::colorSelected, this, [this, rows, model](const QColor &colour) {
		if (!colour.isValid())
			return;
		const QString name = colour.name(QColor::HexArgb);
		for (const QModelIndex &index : rows) {
			if (QWidget *selected = ui->sources->indexWidget(index)) {
				selected->setStyleSheet("background: " + name);
				ReapplyStyle(selected);
			}
			StoreRowColour(model->Get(index.row()), 1, name.toUtf8().constData());
		}
	});
	// Nothing was stored during the preview, so cancelling only has to give the row its old look
	// back. A stored 4 gives bgColor 3, a stored 1 gives the old style sheet, and other numbers
	// outside 2 to 9 give no background.
	connect(dialog, &QColorDialog::rejected, this, [preview, oldPreset, oldStyle]() {
		if (!preview)
			return;
		if (oldPreset == 1)
			SetRowLook(preview, oldStyle, 0);
		else if (oldPreset >= 2 && oldPreset <= 9)
			SetRowLook(preview, "", int(oldPreset - 1));
		else
			SetRowLook(preview, "background: none", 0);
	});
	// This returns at once; the handlers above do the rest, and the dialog deletes itself when
	// closed.
	dialog->open();
}
