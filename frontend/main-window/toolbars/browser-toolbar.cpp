// Reloading a browser source through its own button property; no setting changes.
#include "main-window/toolbars/browser-toolbar.hpp"

#include "ui_BrowserSourceToolbar.h"

BrowserToolbar::BrowserToolbar(QWidget *parent, VUKSource source_)
    : SourceToolbar(parent, source_), ui(std::make_unique<Ui::BrowserSourceToolbar>())
{
	ui->setupUi(this);
}

BrowserToolbar::~BrowserToolbar() = default;

void BrowserToolbar::on_refresh_clicked()
{
	if (VUKSource browser = GetSource())
		vuk_property_button_clicked(vuk_properties_get(properties.get(), "refreshnocache"), browser);
}
