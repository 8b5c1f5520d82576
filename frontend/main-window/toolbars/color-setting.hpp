// Colours as sources store them (red in the low byte, alpha in the top one), and the colour dialog
// the toolbars open on them.
#pragma once

#include "libvuk/vuk-properties.h"

#include <QColor>

class QWidget;

QColor ColorFromSetting(long long value);
long long ColorToSetting(const QColor &color);
// The standard colour dialog with alpha, titled by the property's description; invalid when cancelled.
QColor ChooseSourceColor(QWidget *parent, const QColor &initial, vuk_properties *properties, const char *propertyName);
