#pragma once

// The native side of what a script sees: a frame with fit(), its bounds and its graphics, a
// graphic with horizontalScale, verticalScale, absoluteRotationAngle and its bounds, a text frame
// with its text's size and alignment. Each wraps a model frame; a model failure becomes a
// JavaScript error thrown in the script, never a C++ exception through the engine. Scripts get
// them through plain JavaScript objects (script_runner.cpp) so that they see the host's member
// names (allGraphics) and no Qt internals in error texts.

#include <memory>

#include <QJSValue>
#include <QObject>

#include "automation/builtin/builtin_document.h"
#include "automation/builtin/builtin_text_frame.h"

class QJSEngine;

namespace tavrelle::host {

// The FitOptions object of scripts, mapped onto FitOption.
QJSValue make_fit_options(QJSEngine& engine);

// The Justification and VerticalJustification objects of scripts, mapped onto TextJustification
// and VerticalJustification, put on the engine's global object.
void install_text_enumerations(QJSEngine& engine);

class ScriptGraphic : public QObject {
    Q_OBJECT
    Q_PROPERTY(double horizontalScale READ horizontal_scale WRITE set_horizontal_scale)
    Q_PROPERTY(double verticalScale READ vertical_scale WRITE set_vertical_scale)

  public:
    ScriptGraphic(std::shared_ptr<BuiltinFrame> frame, QJSEngine* engine);

    double horizontal_scale() const;
    void set_horizontal_scale(double percent);
    double vertical_scale() const;
    void set_vertical_scale(double percent);
    Q_INVOKABLE double rotation_angle() const;
    // A value that is not a number is thrown into the script as a TypeError.
    Q_INVOKABLE void set_rotation_angle(const QJSValue& value);
    // [y1, x1, y2, x2] of the graphic's box in the units in force.
    Q_INVOKABLE QJSValue geometric_bounds() const;

  private:
    std::shared_ptr<BuiltinFrame> frame_;
    QJSEngine* engine_;
};

class ScriptFrame : public QObject {
    Q_OBJECT

  public:
    ScriptFrame(std::shared_ptr<BuiltinFrame> frame, QJSEngine* engine);

    Q_INVOKABLE void fit(const QJSValue& option);
    // An array of the frame's graphics (none or one ScriptGraphic).
    Q_INVOKABLE QJSValue graphics();
    Q_INVOKABLE QString label() const;
    Q_INVOKABLE void set_label(const QJSValue& value);
    // [y1, x1, y2, x2] of the frame in the units in force.
    Q_INVOKABLE QJSValue geometric_bounds() const;

  private:
    std::shared_ptr<BuiltinFrame> frame_;
    QJSEngine* engine_;
};

// A text frame: its text's point size and justification, its vertical justification. A value of
// the wrong kind is thrown into the script as a TypeError. The point size takes a number (points,
// the document's text size unit) or a measurement string ("8pt", "11Q").
class ScriptTextFrame : public QObject {
    Q_OBJECT

  public:
    ScriptTextFrame(std::shared_ptr<BuiltinTextFrame> frame, QJSEngine* engine);

    Q_INVOKABLE QString contents() const;
    Q_INVOKABLE double point_size() const;
    Q_INVOKABLE void set_point_size(const QJSValue& value);
    Q_INVOKABLE int justification() const;
    Q_INVOKABLE void set_justification(const QJSValue& value);
    Q_INVOKABLE int vertical_justification() const;
    Q_INVOKABLE void set_vertical_justification(const QJSValue& value);

  private:
    std::shared_ptr<BuiltinTextFrame> frame_;
    QJSEngine* engine_;
};

}  // namespace tavrelle::host
