// The entry of the script engine module (tavrelle_script_engine). The model it drives is the
// program's: the module takes the program's own symbols (the program exports them), so that a
// frame, its type and a HostError are one and the same on both sides.

#include <exception>

#include "automation/builtin/script_runner.h"

extern "C" Q_DECL_EXPORT tavrelle::host::ScriptEngine* tavrelle_make_script_engine() {
    try {
        return new tavrelle::host::ScriptRunner();
    } catch (const std::exception&) {
        return nullptr;
    }
}
