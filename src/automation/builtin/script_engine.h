#pragma once

// The built-in application's JavaScript engine, behind an interface: the engine (Qt Qml, in
// script_runner.cpp) is a module of its own, tavrelle_script_engine, loaded at the first script
// (imaging/program_module.h), so that starting the program loads no Qml.

#include <memory>
#include <string>
#include <vector>

#include "automation/host.h"

namespace tavrelle::host {

class ScriptEngine {
  public:
    virtual ~ScriptEngine() = default;

    // Runs `script` with `arguments` as its `arguments`; see ScriptRunner::run.
    virtual void run(const std::string& script,
                     const std::vector<std::shared_ptr<Object>>& arguments) = 0;
};

// A new engine from the module, which is loaded on the first call; throws HostError saying so
// when the module cannot be loaded. GUI thread, with Qt's application object alive.
std::unique_ptr<ScriptEngine> make_script_engine();

}  // namespace tavrelle::host
