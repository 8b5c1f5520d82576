// The accessibility factories of the volume sliders and the alignment picker. Both answer none
// until those widgets exist in the program.
#pragma once

#include <QAccessibleInterface>

QAccessibleInterface *VolumeAccessibleFactory(const QString &className, QObject *object);
QAccessibleInterface *AlignmentAccessibleFactory(const QString &className, QObject *object);
