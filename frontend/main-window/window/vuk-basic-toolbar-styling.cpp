// The scene and source list toolbars' buttons take their actions' dynamic properties, which the
// theme's style sheets select on ("class" and the like).
#include "main-window/vuk-basic.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QToolBar>

void VUKBasic::RefreshToolBarStyling()
{
	for (QToolBar *toolbar : {ui->scenesToolbar, ui->sourcesToolbar}) {
		for (QAction *action : toolbar->actions()) {
			QWidget *button = toolbar->widgetForAction(action);
			if (!button)
				continue;
			for (const QByteArray &name : action->dynamicPropertyNames())
				button->setProperty(name.constData(), action->property(name.constData()));
		}
	}
}
