/*
 * Makes a script engine, either directly where the runner is linked in or through a C entry looked
 * up by name in the module, and hands it to the caller to own.
 */
#include "automation/builtin/script_engine.h"

#include "automation/builtin/host_text.h"
#include "imaging/program_module.h"
#ifdef TAVRELLE_SCRIPT_ENGINE_LINKED
#include "automation/builtin/script_runner.h"
#endif

namespace tavrelle::host {

std::unique_ptr<ScriptEngine> make_script_engine() {
#ifdef TAVRELLE_SCRIPT_ENGINE_LINKED
    return std::make_unique<ScriptRunner>();
#else
    using Make = ScriptEngine* (*)();
    const auto make = reinterpret_cast<Make>(
        program_module_function("tavrelle_script_engine", "tavrelle_make_script_engine"));
    // A null function and an entry that returned null both end in the error below.
    ScriptEngine* engine = make ? make() : nullptr;
    if (!engine)
        throw host_error(QStringLiteral(
            "DoScript: JavaScript エンジン（tavrelle_script_engine）を読み込めませんでした。"));
    return std::unique_ptr<ScriptEngine>(engine);
#endif
}

}  // namespace tavrelle::host
