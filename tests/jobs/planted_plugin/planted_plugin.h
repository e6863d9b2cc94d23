#pragma once
// A Qt plug-in another user places where a program may look for Qt's plug-ins: a platform theme
// under every name a platform asks for at the start. Loading it writes a line into the file
// that QUORVA_TEST_PLANTED_MARK names.

#include <QObject>

class PlantedPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformThemeFactoryInterface.5.1" FILE "planted_plugin.json")
};
