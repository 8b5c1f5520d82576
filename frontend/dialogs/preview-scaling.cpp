// The selection follows the preview through these slots only, never through the combo box's own
// signals, so the main window does not rescale the preview in answer.
#include "dialogs/preview-scaling.hpp"

#include "common/locale-string.hpp"

#include <cmath>

namespace {

// Keeps a combo box's selection and texts, and a percentage label, in step with the preview. Each
// slot stores its new value first, and the Update methods then work from the stored fields alone.
// These constants are item positions: the output entry is appended by OutputResized while the
// output differs from the canvas, so the box must hold exactly the two other entries for it to
// land at index 2.
constexpr int window_entry = 0;
constexpr int canvas_entry = 1;
constexpr int output_entry = 2;

QString size_text(const char *key, uint32_t width, uint32_t height)
{
	return LocaleString(key).arg(width).arg(height);
}

} // namespace

void VUKPreviewScalingComboBox::PreviewScaleChanged(float scale)
{
	previewScale = scale;
	// While the preview follows the window, the first entry stays selected and a new scale touches
	// the placeholder alone.
	if (fixedScaling) {
		UpdateSelection();
		UpdateCanvasText();
		UpdateOutputText();
	}
	UpdateScaledText();
}

void VUKPreviewScalingComboBox::PreviewFixedScalingChanged(bool fixed)
{
	if (fixed == fixedScaling)
		return;
	fixedScaling = fixed;
	UpdateSelection();
}

void VUKPreviewScalingComboBox::CanvasResized(uint32_t width, uint32_t height)
{
	canvas_width = width;
	canvas_height = height;
	UpdateCanvasText();
}

void VUKPreviewScalingComboBox::OutputResized(uint32_t width, uint32_t height)
{
	output_width = width;
	output_height = height;
	const bool show = output_width != canvas_width || output_height != canvas_height;
	// Acting on a change of state alone keeps repeated resizes from appending a second output
	// entry.
	if (show != showOutputScale) {
		showOutputScale = show;
		if (show)
			addItem(LocaleString("Basic.MainMenu.Edit.Scale.Output"));
		else
			removeItem(output_entry);
	}
	UpdateOutputText();
}

void VUKPreviewScalingComboBox::UpdateCanvasText()
{
	setItemText(canvas_entry, size_text("Basic.MainMenu.Edit.Scale.Canvas", canvas_width, canvas_height));
}

void VUKPreviewScalingComboBox::UpdateOutputText()
{
	if (showOutputScale)
		setItemText(output_entry, size_text("Basic.MainMenu.Edit.Scale.Output", output_width, output_height));
}

void VUKPreviewScalingComboBox::UpdateScaledText()
{
	// A 1920x1080 canvas at scale 0.33 gives 633.6 by 356.4, shown as 633 by 356.
	const float width = std::floor(static_cast<float>(canvas_width) * previewScale);
	const float height = std::floor(static_cast<float>(canvas_height) * previewScale);
	// QComboBox shows the placeholder while no entry is selected, which is the index -1 case of
	// UpdateSelection.
	setPlaceholderText(
		LocaleString("Basic.MainMenu.Edit.Scale.Manual").arg(width, 0, 'g', 6).arg(height, 0, 'g', 6));
}

void VUKPreviewScalingComboBox::UpdateSelection()
{
	// The earlier blocking state is put back at the end, so a caller that had blocked the signals
	// itself stays blocked.
	const bool blocked = blockSignals(true);
	// The comparison below is exact: 1280 over 1920 matches only a scale with the very same float
	// value. A canvas width of zero gives infinity or NaN, which no finite scale equals.
	const float outputScale = static_cast<float>(output_width) / static_cast<float>(canvas_width);
	if (!fixedScaling)
		setCurrentIndex(window_entry);
	else if (previewScale == 1.0f)
		setCurrentIndex(canvas_entry);
	else if (showOutputScale && previewScale == outputScale)
		setCurrentIndex(output_entry);
	else
		setCurrentIndex(-1);
	blockSignals(blocked);
}

void VUKPreviewScalingLabel::PreviewScaleChanged(float scale)
{
	previewScale = scale;
	// Rounds down, so 0.6667 reads 66%.
	setText(QString::number(std::floor(scale * 100.0f), 'g', 6) + "%");
}
