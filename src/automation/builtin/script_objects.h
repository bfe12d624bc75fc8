#pragma once

// The native side of what a script sees: a frame with fit() and its graphics, a graphic with
// horizontalScale and verticalScale. Each wraps a model frame; a model failure becomes a
// JavaScript error thrown in the script, never a C++ exception through the engine. Scripts get
// them through plain JavaScript objects (script_runner.cpp) so that they see the host's member
// names (allGraphics) and no Qt internals in error texts.

#include <memory>

#include <QJSValue>
#include <QObject>

#include "automation/builtin/builtin_document.h"

class QJSEngine;

namespace tavrelle::host {

// The FitOptions object of scripts, mapped onto FitOption.
QJSValue make_fit_options(QJSEngine& engine);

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

  private:
    std::shared_ptr<BuiltinFrame> frame_;
    QJSEngine* engine_;
};

}  // namespace tavrelle::host
