// The status bar's content widget over its generated form.
#include "main-window/outputs/status-bar-widget.hpp"

#include "ui_StatusBarWidget.h"

StatusBarWidget::StatusBarWidget(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::StatusBarWidget>())
{
	ui->setupUi(this);
}

StatusBarWidget::~StatusBarWidget() = default;
