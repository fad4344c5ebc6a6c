#include "resources/Resources.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE declares a function at the point of use, so it must be
// called outside any namespace.
void InitKelvaneResources() {
    Q_INIT_RESOURCE(kelvane_images);
}
