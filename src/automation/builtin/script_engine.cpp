#include "automation/builtin/script_engine.h"

#include "automation/builtin/host_text.h"
#include "imaging/program_module.h"

namespace tavrelle::host {

std::unique_ptr<ScriptEngine> make_script_engine() {
    using Make = ScriptEngine* (*)();
    const auto make = reinterpret_cast<Make>(
        program_module_function("tavrelle_script_engine", "tavrelle_make_script_engine"));
    ScriptEngine* engine = make ? make() : nullptr;
    if (!engine)
        throw host_error(QStringLiteral(
            "DoScript: JavaScript エンジン（tavrelle_script_engine）を読み込めませんでした。"));
    return std::unique_ptr<ScriptEngine>(engine);
}

}  // namespace tavrelle::host
