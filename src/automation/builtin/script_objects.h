#pragma once

// The objects a script sees: a frame with fit() and allGraphics, its graphic with
// horizontalScale and verticalScale. Each wraps a model frame; a model failure becomes a
// JavaScript error thrown in the script, never a C++ exception through the engine.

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
    Q_PROPERTY(QJSValue allGraphics READ all_graphics)

  public:
    ScriptFrame(std::shared_ptr<BuiltinFrame> frame, QJSEngine* engine);

    Q_INVOKABLE void fit(const QJSValue& option);
    QJSValue all_graphics();

  private:
    std::shared_ptr<BuiltinFrame> frame_;
    QJSEngine* engine_;
    QJSValue all_graphics_;  // made on first use
};

}  // namespace tavrelle::host
