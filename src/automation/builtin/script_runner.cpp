#include "automation/builtin/script_runner.h"

#include <QJSEngine>
#include <QStringList>

#include "automation/builtin/builtin_document.h"
#include "automation/builtin/host_text.h"
#include "automation/builtin/script_objects.h"

namespace tavrelle::host {

namespace {

// Script-side objects over the native ones: the host's member names, and "[object Rectangle]"
// rather than Qt's class names and addresses in error texts. allGraphics is made once per frame
// per run, as the actual-size script reads it three times.
const char* const MAKE_RECTANGLE = R"JS((function (native) {
    var graphics = null;
    function image(g) {
        return {
            get horizontalScale() { return g.horizontalScale; },
            set horizontalScale(value) { g.horizontalScale = value; },
            get verticalScale() { return g.verticalScale; },
            set verticalScale(value) { g.verticalScale = value; },
            get absoluteRotationAngle() { return g.rotation_angle(); },
            set absoluteRotationAngle(value) { g.set_rotation_angle(value); },
            get geometricBounds() { return g.geometric_bounds(); },
            toString: function () { return "[object Image]"; }
        };
    }
    return {
        fit: function (option) { native.fit(option); },
        get allGraphics() {
            if (graphics === null) graphics = Array.prototype.map.call(native.graphics(), image);
            return graphics;
        },
        get geometricBounds() { return native.geometric_bounds(); },
        get label() { return native.label(); },
        set label(value) { native.set_label(value); },
        toString: function () { return "[object Rectangle]"; }
    };
}))JS";

// A text frame as scripts see it: texts[0] with the text's size and paragraph alignment, and
// textFramePreferences with the vertical alignment, as in the host.
const char* const MAKE_TEXT_FRAME = R"JS((function (native) {
    var text = {
        get contents() { return native.contents(); },
        get pointSize() { return native.point_size(); },
        set pointSize(value) { native.set_point_size(value); },
        get justification() { return native.justification(); },
        set justification(value) { native.set_justification(value); },
        toString: function () { return "[object Text]"; }
    };
    var preferences = {
        get verticalJustification() { return native.vertical_justification(); },
        set verticalJustification(value) { native.set_vertical_justification(value); },
        toString: function () { return "[object TextFramePreference]"; }
    };
    return {
        get contents() { return native.contents(); },
        get texts() { return [text]; },
        get textFramePreferences() { return preferences; },
        toString: function () { return "[object TextFrame]"; }
    };
}))JS";

// A call() cannot tell a thrown string from a returned one; catching in the script can.
const char* const INVOKE = R"JS((function (body, args) {
    try { body.apply(null, args); return null; } catch (e) { return { error: e }; }
}))JS";

// The tool sends a handful of distinct texts; anything beyond this is somebody's generated code.
constexpr std::size_t MAX_COMPILED_SCRIPTS = 64;

const QString SCRIPT_FILE = QStringLiteral("DoScript");
const QString RUNNER_FILE = QStringLiteral("builtin");

// The line of the script (not of the runner's own objects, where a failing member call throws)
// at which the error arose: the innermost stack frame in the script's file.
int script_line(const QJSValue& error) {
    const QString stack = error.property(QStringLiteral("stack")).toString();
    for (const QString& frame : stack.split(QLatin1Char('\n'))) {
        const qsizetype colon = frame.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && frame.left(colon).endsWith(SCRIPT_FILE))
            return frame.mid(colon + 1).toInt();
    }
    return error.property(QStringLiteral("fileName")).toString().endsWith(SCRIPT_FILE)
               ? error.property(QStringLiteral("lineNumber")).toInt()
               : 0;
}

HostError script_error(const QJSValue& error) {
    const int line = script_line(error);
    const QString text = error.toString();
    if (line > 0)
        return host_error(QStringLiteral("JavaScript エラー（%1 行目）: %2").arg(line).arg(text));
    return host_error(QStringLiteral("JavaScript エラー: %1").arg(text));
}

}  // namespace

ScriptRunner::ScriptRunner() : engine_(std::make_unique<QJSEngine>()) {
    engine_->globalObject().setProperty(QStringLiteral("FitOptions"), make_fit_options(*engine_));
    install_text_enumerations(*engine_);
    make_rectangle_ = engine_->evaluate(QString::fromLatin1(MAKE_RECTANGLE), RUNNER_FILE);
    make_text_frame_ = engine_->evaluate(QString::fromLatin1(MAKE_TEXT_FRAME), RUNNER_FILE);
    invoke_ = engine_->evaluate(QString::fromLatin1(INVOKE), RUNNER_FILE);
}

ScriptRunner::~ScriptRunner() = default;

QJSValue ScriptRunner::compiled(const std::string& script) {
    if (const auto found = compiled_.find(script); found != compiled_.end()) return found->second;
    // The opening stays on the script's first line so that the engine's line numbers are the
    // script's own.
    const QString source =
        QStringLiteral("(function () {") + QString::fromStdString(script) + QStringLiteral("\n})");
    QStringList trace;
    QJSValue function = engine_->evaluate(source, SCRIPT_FILE, 1, &trace);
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
    QJSValue values = engine_->newArray(static_cast<uint>(arguments.size()));
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto index = static_cast<quint32>(i);
        if (!arguments[i]) {
            values.setProperty(index, QJSValue(QJSValue::NullValue));
            continue;
        }
        if (auto text_frame = std::dynamic_pointer_cast<BuiltinTextFrame>(arguments[i])) {
            const QJSValue native =
                engine_->newQObject(new ScriptTextFrame(std::move(text_frame), engine_.get()));
            values.setProperty(index, make_text_frame_.call({native}));
            continue;
        }
        auto frame = std::dynamic_pointer_cast<BuiltinFrame>(arguments[i]);
        if (!frame)
            throw host_error(
                QStringLiteral("DoScript: 引数 %1 はこのアプリケーションのフレームではありません。")
                    .arg(i));
        const QJSValue native =
            engine_->newQObject(new ScriptFrame(std::move(frame), engine_.get()));
        values.setProperty(index, make_rectangle_.call({native}));
    }
    const QJSValue outcome = invoke_.call({compiled(script), values});
    if (engine_->hasError()) throw script_error(engine_->catchError());
    if (!outcome.isNull()) throw script_error(outcome.property(QStringLiteral("error")));
}

}  // namespace tavrelle::host
