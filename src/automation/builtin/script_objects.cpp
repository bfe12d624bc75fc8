#include "automation/builtin/script_objects.h"

#include <array>
#include <exception>
#include <utility>

#include <QJSEngine>

namespace tavrelle::host {

namespace {

struct FitOptionName {
    const char* name;
    FitOption option;
};
constexpr std::array<FitOptionName, 4> FIT_OPTIONS = {{
    {"FILL_PROPORTIONALLY", FitOption::fill_proportionally},
    {"PROPORTIONALLY", FitOption::proportionally},
    {"CENTER_CONTENT", FitOption::center_content},
    {"CONTENT_AWARE_FIT", FitOption::content_aware_fit},
}};
// FitOptions values are opaque numbers to scripts; these start well clear of small integers so
// that a stray 0 or 1 is not taken for an option.
constexpr int FIT_OPTION_BASE = 1718183000;

// Runs a model call for the engine: a failure is thrown into the script as an Error.
template <typename Call>
void guarded(QJSEngine* engine, Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        engine->throwError(QString::fromStdString(error.what()));
    }
}

}  // namespace

QJSValue make_fit_options(QJSEngine& engine) {
    QJSValue options = engine.newObject();
    for (std::size_t i = 0; i < FIT_OPTIONS.size(); ++i)
        options.setProperty(QString::fromLatin1(FIT_OPTIONS[i].name),
                            FIT_OPTION_BASE + static_cast<int>(i));
    return engine.globalObject()
        .property(QStringLiteral("Object"))
        .property(QStringLiteral("freeze"))
        .call({options});
}

ScriptGraphic::ScriptGraphic(std::shared_ptr<BuiltinFrame> frame, QJSEngine* engine)
    : frame_(std::move(frame)), engine_(engine) {}

double ScriptGraphic::horizontal_scale() const {
    const Graphic* graphic = frame_->graphic();
    return graphic ? graphic->horizontal_scale : 0.0;
}

double ScriptGraphic::vertical_scale() const {
    const Graphic* graphic = frame_->graphic();
    return graphic ? graphic->vertical_scale : 0.0;
}

void ScriptGraphic::set_horizontal_scale(double percent) {
    guarded(engine_, [&] { frame_->set_horizontal_scale(percent); });
}

void ScriptGraphic::set_vertical_scale(double percent) {
    guarded(engine_, [&] { frame_->set_vertical_scale(percent); });
}

ScriptFrame::ScriptFrame(std::shared_ptr<BuiltinFrame> frame, QJSEngine* engine)
    : frame_(std::move(frame)), engine_(engine) {}

void ScriptFrame::fit(const QJSValue& option) {
    const int index = option.isNumber() ? option.toInt() - FIT_OPTION_BASE : -1;
    if (index < 0 || index >= static_cast<int>(FIT_OPTIONS.size())) {
        engine_->throwError(QJSValue::TypeError,
                            QStringLiteral("fit: FitOptions の値を指定してください（%1）。")
                                .arg(option.toString()));
        return;
    }
    guarded(engine_, [&] { frame_->fit(FIT_OPTIONS[static_cast<std::size_t>(index)].option); });
}

QJSValue ScriptFrame::graphics() {
    const bool has_graphic = frame_->graphic() != nullptr;
    QJSValue array = engine_->newArray(has_graphic ? 1 : 0);
    if (has_graphic) array.setProperty(0, engine_->newQObject(new ScriptGraphic(frame_, engine_)));
    return array;
}

}  // namespace tavrelle::host
