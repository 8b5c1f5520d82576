// The image source's toolbar: the file shown and a button that chooses another.
#pragma once

#include "main-window/toolbars/source-toolbar.hpp"

#include <memory>

namespace Ui {
class ImageSourceToolbar;
}

class ImageSourceToolbar : public SourceToolbar {
	Q_OBJECT

      public:
	ImageSourceToolbar(QWidget *parent, VUKSource source);
	~ImageSourceToolbar() override;

      public slots:
	void on_browse_clicked();

      private:
	std::unique_ptr<Ui::ImageSourceToolbar> ui;
};
