#include "app/launcher.h"

#include <QtQml/qqmlextensionplugin.h>

// The views' QML module, linked in statically.
Q_IMPORT_QML_PLUGIN(BrindlePlugin)

int main(int argc, char** argv) {
    return brindle::launch(argc, argv);
}
