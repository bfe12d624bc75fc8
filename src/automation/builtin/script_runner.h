#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QJSValue>

#include "automation/builtin/script_engine.h"
#include "automation/host.h"

class QJSEngine;

namespace tavrelle::host {

// Runs DoScript's JavaScript for the built-in application in one engine that lives as long as the
// application. Each script is compiled once, as the body of a function, and called with the
// frames (picture or text frames) as its arguments: `arguments[0]` is the first frame, as in the
// host.
class ScriptRunner : public ScriptEngine {
  public:
    ScriptRunner();
    ~ScriptRunner() override;

    // Throws HostError with the engine's message and line when the script fails or throws, and
    // when an argument is not a frame of the built-in document. Null arguments arrive as null.
    void run(const std::string& script,
             const std::vector<std::shared_ptr<Object>>& arguments) override;

  private:
    QJSValue compiled(const std::string& script);

    std::unique_ptr<QJSEngine> engine_;
    QJSValue make_rectangle_;   // native frame -> the Rectangle object scripts see
    QJSValue make_text_frame_;  // native text frame -> the TextFrame object scripts see
    QJSValue invoke_;           // (function, arguments) -> null, or {error} when it threw
    std::unordered_map<std::string, QJSValue> compiled_;
};

}  // namespace tavrelle::host
