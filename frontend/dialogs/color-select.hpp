// The eight colour preset buttons; their owner finds them by the names "preset1" to "preset8".
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class ColorSelect;
}

class ColorSelect : public QWidget {
	Q_OBJECT

      public:
	explicit ColorSelect(QWidget *parent = nullptr);
	~ColorSelect() override;

      private:
	std::unique_ptr<Ui::ColorSelect> ui;
};
