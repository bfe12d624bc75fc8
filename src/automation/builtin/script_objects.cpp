/*
 * Puts frames, their graphics and their text before scripts as objects that hold a shared pointer
 * to the model frame and read it afresh on each access. Writes go the other way: a setter that
 * takes a raw script value checks its type first and throws a TypeError, then calls the model
 * under a guard that turns a C++ exception into a script Error. Option values travel as numbers, a
 * base plus a position in a name table, and the setters subtract the same base to get the position
 * back.
 */
#include "automation/builtin/script_objects.h"

#include <array>
#include <exception>
#include <optional>
#include <utility>

#include <QJSEngine>

#include "automation/text_size.h"

namespace tavrelle::host {

namespace {

struct FitOptionName {
    const char* name;
    FitOption option;
};
// A script value is FIT_OPTION_BASE plus the position here, so CENTER_CONTENT is 1718183002.
// ScriptFrame::fit reads the option from the same entry, so the order need not follow the
// FitOption enum.
constexpr std::array<FitOptionName, 4> FIT_OPTIONS = {{
    {"FILL_PROPORTIONALLY", FitOption::fill_proportionally},
    {"PROPORTIONALLY", FitOption::proportionally},
    {"CENTER_CONTENT", FitOption::center_content},
    {"CONTENT_AWARE_FIT", FitOption::content_aware_fit},
}};
// FitOptions values are opaque numbers to scripts; these start well clear of small integers so
// that a stray 0 or 1 is not taken for an option.
constexpr int FIT_OPTION_BASE = 1718183000;

// Justification and VerticalJustification values, opaque like the FitOptions and apart from them
// and from each other, so that one enumeration's value is not taken for another's.
constexpr std::array<const char*, 3> JUSTIFICATIONS = {"LEFT_ALIGN", "CENTER_ALIGN", "RIGHT_ALIGN"};
// Unlike in FIT_OPTIONS, the position itself is cast to and from the model's enum, here and in
// JUSTIFICATIONS, so the order of the names must stay that of the enumerators.
constexpr std::array<const char*, 3> VERTICAL_JUSTIFICATIONS = {"TOP_ALIGN", "CENTER_ALIGN",
                                                                "BOTTOM_ALIGN"};
constexpr int JUSTIFICATION_BASE = 1718184000;
// The bases lie 1000 apart, so a table must stay shorter than that for the ranges not to overlap.
constexpr int VERTICAL_JUSTIFICATION_BASE = 1718185000;

// Goes through the engine's own Object.freeze, which returns the object it was given; afterwards a
// script can neither change, add nor remove its values.
QJSValue frozen(QJSEngine& engine, const QJSValue& object) {
    return engine.globalObject()
        .property(QStringLiteral("Object"))
        .property(QStringLiteral("freeze"))
        .call({object});
}

template <std::size_t N>
QJSValue make_enumeration(QJSEngine& engine, const std::array<const char*, N>& names, int base) {
    QJSValue values = engine.newObject();
    for (std::size_t i = 0; i < names.size(); ++i)
        values.setProperty(QString::fromLatin1(names[i]), base + static_cast<int>(i));
    return frozen(engine, values);
}

// The index of an enumeration value (from base), or -1 for anything else.
int enumeration_index(const QJSValue& value, int base, std::size_t count) {
    // Strings are refused rather than converted, even those that spell a valid number.
    if (!value.isNumber()) return -1;
    const int index = value.toInt() - base;
    // VerticalJustification.CENTER_ALIGN (1718185001) checked against JUSTIFICATION_BASE gives
    // 1001, outside 0 to 2, and so -1.
    return index >= 0 && index < static_cast<int>(count) ? index : -1;
}

// Runs a model call for the engine: a failure is thrown into the script as an Error.
template <typename Call>
void guarded(QJSEngine* engine, Call&& call) {
    // A C++ exception must not unwind through the engine's frames, so it is caught here.
    // throwError only records the error, which the script sees once the C++ method has returned.
    try {
        call();
    } catch (const std::exception& error) {
        engine->throwError(QString::fromStdString(error.what()));
    }
}

// The array is a new copy: a script that writes to its elements does not move the frame.
QJSValue bounds_array(QJSEngine& engine, const Bounds& bounds) {
    QJSValue array = engine.newArray(4);
    for (quint32 i = 0; i < 4; ++i) array.setProperty(i, bounds[i]);
    return array;
}

// A model reading for the engine: a failure is thrown into the script, and undefined comes back.
template <typename Read>
QJSValue guarded_bounds(QJSEngine* engine, Read&& read) {
    try {
        return bounds_array(*engine, read());
    } catch (const std::exception& error) {
        engine->throwError(QString::fromStdString(error.what()));
        // The script does not get to use this value, as the pending error takes its place.
        return {};
    }
}

}  // namespace

QJSValue make_fit_options(QJSEngine& engine) {
    QJSValue options = engine.newObject();
    for (std::size_t i = 0; i < FIT_OPTIONS.size(); ++i)
        options.setProperty(QString::fromLatin1(FIT_OPTIONS[i].name),
                            FIT_OPTION_BASE + static_cast<int>(i));
    return frozen(engine, options);
}

void install_text_enumerations(QJSEngine& engine) {
    engine.globalObject().setProperty(QStringLiteral("Justification"),
                                      make_enumeration(engine, JUSTIFICATIONS, JUSTIFICATION_BASE));
    engine.globalObject().setProperty(
        QStringLiteral("VerticalJustification"),
        make_enumeration(engine, VERTICAL_JUSTIFICATIONS, VERTICAL_JUSTIFICATION_BASE));
}

ScriptGraphic::ScriptGraphic(std::shared_ptr<BuiltinFrame> frame, QJSEngine* engine)
    : frame_(std::move(frame)), engine_(engine) {}

// A frame without a graphic reads as 0, which can happen when the graphic went away after the
// script got this object: it holds the frame, not the graphic.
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

double ScriptGraphic::rotation_angle() const {
    const Graphic* graphic = frame_->graphic();
    return graphic ? graphic->rotation_angle : 0.0;
}

void ScriptGraphic::set_rotation_angle(const QJSValue& value) {
    // The parameter is a QJSValue so that the type can be checked here; declared as a double, it
    // would have the engine convert other values silently.
    if (!value.isNumber()) {
        engine_->throwError(QJSValue::TypeError,
                            QStringLiteral("absoluteRotationAngle: 数値を指定してください（%1）。")
                                .arg(value.toString()));
        // throwError does not leave the function, so without this return the refused value would
        // still reach the model.
        return;
    }
    guarded(engine_, [&] { frame_->set_rotation_angle(value.toNumber()); });
}

QJSValue ScriptGraphic::geometric_bounds() const {
    return guarded_bounds(engine_, [&] { return frame_->graphic_bounds(); });
}

QJSValue ScriptFrame::geometric_bounds() const {
    return guarded_bounds(engine_, [&] { return frame_->geometric_bounds(); });
}

ScriptFrame::ScriptFrame(std::shared_ptr<BuiltinFrame> frame, QJSEngine* engine)
    : frame_(std::move(frame)), engine_(engine) {}

void ScriptFrame::fit(const QJSValue& option) {
    // FitOptions.PROPORTIONALLY (1718183001) gives 1, while a stray 0 gives a negative index and
    // is refused below.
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
    // The wrapper has no parent, so the engine owns it and its garbage collector deletes it. Each
    // call makes a new one, and two of them for one frame are different objects to a script though
    // they share the model frame.
    if (has_graphic) array.setProperty(0, engine_->newQObject(new ScriptGraphic(frame_, engine_)));
    return array;
}

QString ScriptFrame::label() const {
    // Written out because guarded returns nothing, and this needs a string to give back.
    try {
        return QString::fromStdString(frame_->label());
    } catch (const std::exception& error) {
        engine_->throwError(QString::fromStdString(error.what()));
        return {};
    }
}

void ScriptFrame::set_label(const QJSValue& value) {
    if (!value.isString()) {
        engine_->throwError(
            QJSValue::TypeError,
            QStringLiteral("label: 文字列を指定してください（%1）。").arg(value.toString()));
        return;
    }
    guarded(engine_, [&] { frame_->set_label(value.toString().toStdString()); });
}

ScriptTextFrame::ScriptTextFrame(std::shared_ptr<BuiltinTextFrame> frame, QJSEngine* engine)
    : frame_(std::move(frame)), engine_(engine) {}

QString ScriptTextFrame::contents() const {
    return QString::fromStdString(frame_->contents());
}

double ScriptTextFrame::point_size() const {
    return frame_->point_size();
}

void ScriptTextFrame::set_point_size(const QJSValue& value) {
    // Stays empty for a value that is neither number nor string, and for a string that cannot be
    // read as a measurement, so one check covers both.
    std::optional<double> points;
    if (value.isNumber()) {
        // A plain number is taken as points.
        points = value.toNumber();
    } else if (value.isString()) {
        points = points_of_measurement(value.toString().toStdString());
    }
    if (!points) {
        engine_->throwError(
            QJSValue::TypeError,
            QStringLiteral(
                "pointSize: 数値か「8pt」のような単位付きの文字列を指定してください（%1）。")
                .arg(value.toString()));
        return;
    }
    guarded(engine_, [&] { frame_->set_point_size(*points); });
}

int ScriptTextFrame::justification() const {
    // The inverse of set_justification: the enumerator with value 1 reads as 1718184001, which
    // equals Justification.CENTER_ALIGN in a script.
    return JUSTIFICATION_BASE + static_cast<int>(frame_->justification());
}

void ScriptTextFrame::set_justification(const QJSValue& value) {
    const int index = enumeration_index(value, JUSTIFICATION_BASE, JUSTIFICATIONS.size());
    if (index < 0) {
        engine_->throwError(
            QJSValue::TypeError,
            QStringLiteral("justification: Justification の値を指定してください（%1）。")
                .arg(value.toString()));
        return;
    }
    // The cast is sound only because enumeration_index has limited the index to the table's
    // positions.
    guarded(engine_, [&] { frame_->set_justification(static_cast<TextJustification>(index)); });
}

int ScriptTextFrame::vertical_justification() const {
    return VERTICAL_JUSTIFICATION_BASE + static_cast<int>(frame_->vertical_justification());
}

void ScriptTextFrame::set_vertical_justification(const QJSValue& value) {
    const int index =
        enumeration_index(value, VERTICAL_JUSTIFICATION_BASE, VERTICAL_JUSTIFICATIONS.size());
    if (index < 0) {
        engine_->throwError(
            QJSValue::TypeError,
            QStringLiteral(
                "verticalJustification: VerticalJustification の値を指定してください（%1）。")
                .arg(value.toString()));
        return;
    }
    guarded(engine_,
            [&] { frame_->set_vertical_justification(static_cast<VerticalJustification>(index)); });
}

}  // namespace tavrelle::host
