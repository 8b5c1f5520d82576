// The preset buttons' widget, built from its form.
#include "dialogs/color-select.hpp"

#include "ui_ColorSelect.h"

ColorSelect::ColorSelect(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::ColorSelect>())
{
	ui->setupUi(this);
}

ColorSelect::~ColorSelect() = default;
