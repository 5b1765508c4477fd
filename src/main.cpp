#include "shell/launcher.h"

#include <QtQml/qqmlextensionplugin.h>

// The views' QML module is linked in statically.
Q_IMPORT_QML_PLUGIN(BrindlePlugin)

int main(int argc, char** argv) {
    return brindle::launch(argc, argv);
}
