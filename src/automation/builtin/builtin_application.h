#pragma once

// The built-in application: the host the tool drives where there is no COM. It always has exactly
// one open document (A4 portrait at start) and one window showing that document's active page.
// The model knows no widgets: whoever shows the document (the document window of builtin/ui)
// follows it through add_observer and is asked to appear through the presenter.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/builtin/builtin_document.h"
#include "automation/builtin/change_hub.h"
#include "automation/host.h"
#include "automation/unsaved_work.h"

namespace tavrelle::host {

class ScriptEngine;

class BuiltinApplication : public Application, public UnsavedWork {
  public:
    static constexpr double A4_WIDTH_MM = 210.0;
    static constexpr double A4_HEIGHT_MM = 297.0;

    BuiltinApplication();
    ~BuiltinApplication() override;

    // Host members. document_count is always 1; the active window always shows the current
    // document. do_script runs JavaScript (language ID_JAVASCRIPT, else HostError) in the
    // application's one engine, with `arguments` holding the frames passed in; a script error
    // becomes a HostError with the engine's message and line. The changes a script makes are
    // announced once, after it ends.
    int document_count() override { return 1; }
    std::shared_ptr<Document> active_document() override { return document_; }
    std::shared_ptr<Window> active_window() override { return window_; }
    void do_script(const std::string& script, std::int64_t language,
                   const std::vector<std::shared_ptr<Object>>& arguments) override;

    // Frames added to the current document since its last export (see BuiltinDocument).
    bool has_unsaved_work() const override { return document_->has_unexported_frames(); }

    // Drops the JavaScript engine; the next script makes a new one.
    void release_script_engine();

    // For the window: the current document, typed.
    const std::shared_ptr<BuiltinDocument>& document() const { return document_; }

    // Replaces the document with a new one of one page of that size (throws HostError for a
    // size the host does not accept, keeping the old document). Frames and pages of the old
    // document are dropped; objects still held elsewhere keep working on the old one.
    void new_document(double width_mm, double height_mm);

    // Change notification for the window: called once per change of the current document (a
    // host call, a script run, new_document, a page turn), synchronously; see ChangeHub.
    int add_observer(std::function<void()> observer) { return changes_->add_observer(observer); }
    void remove_observer(int handle) { changes_->remove_observer(handle); }
    // Grows with every change; the window can compare it to skip repaints.
    std::uint64_t revision() const { return changes_->revision(); }

    // Shows the document to the user through the process's presenter; without one (a program or
    // a test without the document window) it does nothing. make_builtin_application calls it on
    // every connection (asked false: a window already shown stays where it is in the stack of
    // windows); asked, as the user asks for it, it comes to the front. GUI thread only.
    void present(bool asked = true);

    // The process's presenter: called by present() with the application and asked. The program
    // installs the document window (src/app/main.cpp); null removes it.
    using Presenter = void (*)(BuiltinApplication&, bool asked);
    static void set_presenter(Presenter presenter);

  private:
    class ActiveWindow;

    std::shared_ptr<ChangeHub> changes_;
    std::shared_ptr<BuiltinDocument> document_;
    std::shared_ptr<Window> window_;
    std::unique_ptr<ScriptEngine> scripts_;  // made on the first do_script
};

// The one process-wide built-in application, made on first use and never destroyed; its
// JavaScript engine is dropped when Qt's application object goes, which it must not outlive. Use it
// on the GUI thread.
BuiltinApplication& builtin_application();

}  // namespace tavrelle::host
