#include "imaging/program_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <map>
#include <memory>
#include <string>

namespace tavrelle {

namespace {

// Where the modules are when the program is not beside them (the build tree).
QStringList module_folders() {
    QStringList folders;
    if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath();
    folders << QStringLiteral(TAVRELLE_MODULE_DIR);
    return folders;
}

// The loaded module, or null; tried once per process, kept loaded to the end.
QLibrary* loaded(const char* name) {
    static QMutex mutex;
    static std::map<std::string, std::unique_ptr<QLibrary>> modules;
    const QMutexLocker lock(&mutex);
    auto [entry, first] = modules.try_emplace(name);
    if (first) {
        for (const QString& folder : module_folders()) {
            auto library =
                std::make_unique<QLibrary>(QDir(folder).filePath(QString::fromUtf8(name)));
            library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (library->load()) {
                entry->second = std::move(library);
                break;
            }
        }
    }
    return entry->second.get();
}

}  // namespace

QFunctionPointer program_module_function(const char* name, const char* function) {
    QLibrary* library = loaded(name);
    return library ? library->resolve(function) : nullptr;
}

}  // namespace tavrelle
