// The browser source's toolbar: reload the page without its cache.
#pragma once

#include "main-window/toolbars/source-toolbar.hpp"

#include <memory>

namespace Ui {
class BrowserSourceToolbar;
}

class BrowserToolbar : public SourceToolbar {
	Q_OBJECT

      public:
	BrowserToolbar(QWidget *parent, VUKSource source);
	~BrowserToolbar() override;

      public slots:
	void on_refresh_clicked();

      private:
	std::unique_ptr<Ui::BrowserSourceToolbar> ui;
};
