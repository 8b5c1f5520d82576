// The accessibility factories of the volume sliders and the alignment picker.
#pragma once

#include <QAccessibleInterface>

QAccessibleInterface *VolumeAccessibleFactory(const QString &className, QObject *object);
QAccessibleInterface *AlignmentAccessibleFactory(const QString &className, QObject *object);
