// Hooking a settings widget to its page's change slot: the slot marks the page and the widget
// "changed", and the widget starts unmarked.
#pragma once

#include "settings/vuk-basic-settings.hpp"

#include <QAbstractButton>
#include <QComboBox>

template <typename Widget, typename Signal>
void HookWidget(VUKBasicSettings *dialog, Widget *widget, Signal signal, void (VUKBasicSettings::*slot)())
{
	// Widgets the platform lacks were deleted before hooking.
	if (!widget)
		return;
	QObject::connect(widget, signal, dialog, slot, Qt::DirectConnection);
	widget->setProperty("changed", false);
}

constexpr auto ComboChanged = &QComboBox::currentIndexChanged;
constexpr auto ComboEdited = &QComboBox::editTextChanged;
constexpr auto ButtonToggled = &QAbstractButton::toggled;
