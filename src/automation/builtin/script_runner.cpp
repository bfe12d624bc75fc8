#include "automation/builtin/script_runner.h"

#include <QJSEngine>
#include <QStringList>

#include "automation/builtin/builtin_document.h"
#include "automation/builtin/host_text.h"
#include "automation/builtin/script_objects.h"

namespace tavrelle::host {

namespace {

// The tool sends a handful of distinct texts; anything beyond this is somebody's generated code.
constexpr std::size_t MAX_COMPILED_SCRIPTS = 64;

HostError script_error(const QJSValue& error) {
    const int line = error.property(QStringLiteral("lineNumber")).toInt();
    const QString text = error.toString();
    if (line > 0)
        return host_error(QStringLiteral("JavaScript エラー（%1 行目）: %2").arg(line).arg(text));
    return host_error(QStringLiteral("JavaScript エラー: %1").arg(text));
}

}  // namespace

ScriptRunner::ScriptRunner() : engine_(std::make_unique<QJSEngine>()) {
    engine_->globalObject().setProperty(QStringLiteral("FitOptions"), make_fit_options(*engine_));
}

ScriptRunner::~ScriptRunner() = default;

QJSValue ScriptRunner::compiled(const std::string& script) {
    if (const auto found = compiled_.find(script); found != compiled_.end()) return found->second;
    // The opening stays on the script's first line so that the engine's line numbers are the
    // script's own.
    const QString source =
        QStringLiteral("(function () {") + QString::fromStdString(script) + QStringLiteral("\n})");
    QStringList trace;
    QJSValue function = engine_->evaluate(source, QStringLiteral("DoScript"), 1, &trace);
    if (function.isError() || !trace.isEmpty() || !function.isCallable()) {
        engine_->catchError();
        throw script_error(function);
    }
    if (compiled_.size() >= MAX_COMPILED_SCRIPTS) compiled_.clear();
    compiled_.emplace(script, function);
    return function;
}

void ScriptRunner::run(const std::string& script,
                       const std::vector<std::shared_ptr<Object>>& arguments) {
    QJSValueList values;
    values.reserve(static_cast<qsizetype>(arguments.size()));
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!arguments[i]) {
            values.append(QJSValue(QJSValue::NullValue));
            continue;
        }
        auto frame = std::dynamic_pointer_cast<BuiltinFrame>(arguments[i]);
        if (!frame)
            throw host_error(
                QStringLiteral("DoScript: 引数 %1 はこのアプリケーションのフレームではありません。")
                    .arg(i));
        values.append(engine_->newQObject(new ScriptFrame(std::move(frame), engine_.get())));
    }
    QJSValue function = compiled(script);
    const QJSValue result = function.call(values);
    if (engine_->hasError()) throw script_error(engine_->catchError());
    if (result.isError()) throw script_error(result);
}

}  // namespace tavrelle::host
