// SPDX-License-Identifier: GPL-3.0-or-later
#include "mosquitto_library.h"

#include <QLibrary>

namespace {

// libmosquitto.so.1: the soname of the 2.x library the headers describe.
constexpr int kSonameVersion = 1;

// The outcome of one load attempt. After a failure some function pointers may already be set, so
// strError decides whether the table may be used.
struct LoadedLibrary {
    MosquittoLibrary functions;
    QString strError; // empty: loaded
};

LoadedLibrary Load()
{
    LoadedLibrary loaded;
    // Kept loaded for the program's life: clients may run until its end.
    QLibrary library(QStringLiteral("mosquitto"), kSonameVersion);
    if (!library.load()) {
        loaded.strError = QStringLiteral("cannot load the MQTT library: %1").arg(library.errorString());
        return loaded;
    }
// Each pointer takes its type from the declaration in mosquitto.h, and the first name that cannot
// be resolved ends Load with that name in the error.
#define NMS_MOSQUITTO_RESOLVE(name)                                                      \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name)); \
    if (!loaded.functions.name) {                                                        \
        loaded.strError = QStringLiteral("the MQTT library %1 lacks %2")                 \
                              .arg(library.fileName(), QLatin1String(#name));            \
        return loaded;                                                                   \
    }
    NMS_MOSQUITTO_FUNCTIONS(NMS_MOSQUITTO_RESOLVE)
#undef NMS_MOSQUITTO_RESOLVE
    loaded.functions.mosquitto_lib_init();
    return loaded;
}

} // namespace

const MosquittoLibrary* LoadMosquitto(QString& error)
{
    // Initialising a function-local static runs Load once, with concurrent callers waiting for it.
    // A failure is kept as well: later calls return the same error without trying again.
    static const LoadedLibrary loaded = Load();
    if (!loaded.strError.isEmpty()) {
        error = loaded.strError;
        return nullptr;
    }
    return &loaded.functions;
}
