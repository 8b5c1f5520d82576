// The controls below the preview that show how it is scaled: a combo box of window, canvas and
// output sizes (any other zoom shown as a manual size) and a percentage label.
#pragma once

#include <QComboBox>
#include <QLabel>

#include <cstdint>

class VUKPreviewScalingComboBox : public QComboBox {
	Q_OBJECT

      public:
	explicit VUKPreviewScalingComboBox(QWidget *parent = nullptr) : QComboBox(parent) {}

      public slots:
	void PreviewScaleChanged(float scale);
	void PreviewFixedScalingChanged(bool fixed);
	void CanvasResized(uint32_t width, uint32_t height);
	void OutputResized(uint32_t width, uint32_t height);

      private:
	void UpdateCanvasText();
	void UpdateOutputText();
	void UpdateScaledText();
	void UpdateSelection();

	uint32_t canvas_width = 0;
	uint32_t canvas_height = 0;
	uint32_t output_width = 0;
	uint32_t output_height = 0;
	float previewScale = 0.0f;
	bool fixedScaling = false;
	bool showOutputScale = false;
};

class VUKPreviewScalingLabel : public QLabel {
	Q_OBJECT

      public:
	explicit VUKPreviewScalingLabel(QWidget *parent = nullptr) : QLabel(parent) {}

      public slots:
	void PreviewScaleChanged(float scale);

      private:
	float previewScale = 0.0f;
};
